import { PUBLIC_PROD_URL } from '$env/static/public';
import type { RootData } from '$lib/session/session-data';
import type { LayoutLoad } from './$types';

// Rendering happens only in the web view; the sign-in and splash shells are pre-rendered.
export const ssr = false;
export const csr = true;
export const prerender = 'auto';

export const load: LayoutLoad = (): RootData => ({ public_url: PUBLIC_PROD_URL });
