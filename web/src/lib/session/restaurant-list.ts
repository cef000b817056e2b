import { callService, restaurantListUrl } from '$lib/api/service';
import type { Restaurant, RestaurantListPayload } from '$lib/api/records';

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
    return { restaurants: Array.isArray(data) ? data : [], unauthorized: false };
  } catch (err) {
    console.error('Error fetching restaurants:', err);
    return { restaurants: [], unauthorized: false };
  }
}
