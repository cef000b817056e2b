import { callService, restaurantListUrl } from '$lib/api/service';
import type { Restaurant, RestaurantListPayload } from '$lib/api/records';
import { first_of_each } from '$lib/api/unique-ids';

export interface RestaurantListOutcome {
  restaurants: Restaurant[];
  /** The service answered 401. */
  unauthorized: boolean;
}

/**
 * The restaurant list. A failed request leaves the list empty; the list's `status` is not
 * tested. The request carries no headers at all.
 */
export async function fetchRestaurants(
  base: string,
  fetcher: typeof fetch = fetch,
): Promise<RestaurantListOutcome> {
  try {
    // Any failed answer leaves the list empty; only its status code matters.
    const answer = await callService<RestaurantListPayload>(
      restaurantListUrl(base),
      { failureBodyOptional: true },
      fetcher,
    );
    if (!answer.ok) return { restaurants: [], unauthorized: answer.httpStatus === 401 };
    const data = answer.body?.data;
    // Each restaurant once: the choice list is keyed by slug.
    const restaurants = Array.isArray(data) ? data : [];
    return {
      restaurants: first_of_each(restaurants, (r) => r.slug, 'Restaurants'),
      unauthorized: false,
    };
  } catch (err) {
    console.error('Error fetching restaurants:', err);
    return { restaurants: [], unauthorized: false };
  }
}
