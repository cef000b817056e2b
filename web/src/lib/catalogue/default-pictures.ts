import { PICTURE_HOST } from '$lib/settings/installation';

// The pictures that new categories and products get until the administrator gives one: two
// files on the maker's image host, which the installation settings name.

export const DEFAULT_CATEGORY_PICTURE = `${PICTURE_HOST}/morvenline_default_category.png`;
export const DEFAULT_PRODUCT_PICTURE = `${PICTURE_HOST}/morvenline_pizza.png`;
