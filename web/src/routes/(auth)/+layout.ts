import { redirect } from '@sveltejs/kit';
import { readStoredState, signInRedirect } from '$lib/session/guards';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = ({ url }) => {
  const target = signInRedirect(url.pathname, readStoredState());
  if (target !== null) redirect(307, target);
};
