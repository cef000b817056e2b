import {
  PUBLIC_A4_SHOP_NAME,
  PUBLIC_A4_SHOP_PHONES,
  PUBLIC_A4_SHOP_STREET,
  PUBLIC_A4_SHOP_TOWN,
} from '$env/static/public';

// The restaurant the build is made for, as its A4 reports name it. Set at build time (web/.env
// holds the defaults; variables of the same names in the build's environment win).

export interface ShopIdentity {
  name: string;
  street: string;
  /** Town and postcode. */
  town: string;
  /** "Ph: " and the phone numbers separated by " / ". */
  phoneLine: string;
}

/** The phone line from a comma-separated list of numbers. */
export function phoneLine(phones: string): string {
  const numbers = phones
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '');
  return `Ph: ${numbers.join(' / ')}`;
}

export const SHOP: Readonly<ShopIdentity> = Object.freeze({
  name: PUBLIC_A4_SHOP_NAME,
  street: PUBLIC_A4_SHOP_STREET,
  town: PUBLIC_A4_SHOP_TOWN,
  phoneLine: phoneLine(PUBLIC_A4_SHOP_PHONES),
});
