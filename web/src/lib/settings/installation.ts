import {
  PUBLIC_PICTURE_HOST,
  PUBLIC_PLACEHOLDER_ADDRESS,
  PUBLIC_UPI_PAYEE,
} from '$env/static/public';

// Installation data of the restaurant the build is made for, set at build time beside the
// service's base URL (web/.env holds the sample values; variables of the same names in the
// build's environment win).

/** The image host of the default pictures of new categories and products, without a final "/". */
export const PICTURE_HOST = PUBLIC_PICTURE_HOST.replace(/\/+$/, '');
/** The restaurant's own UPI payee id, which the local printer set-up starts with. */
export const INSTALLATION_UPI_ID = PUBLIC_UPI_PAYEE;
/** The shop address the local printer set-up starts with until the shop's own is entered. */
export const PLACEHOLDER_ADDRESS = PUBLIC_PLACEHOLDER_ADDRESS;
