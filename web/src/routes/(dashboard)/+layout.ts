import { redirect } from '@sveltejs/kit';
import { dashboardRedirect, readStoredState } from '$lib/session/guards';
import { readSessionData, type SessionData } from '$lib/session/session-data';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = async ({ url, parent }): Promise<SessionData> => {
  const target = dashboardRedirect(url.pathname, readStoredState());
  if (target !== null) redirect(307, target);
  const { public_url } = await parent();
  return readSessionData(public_url);
};
