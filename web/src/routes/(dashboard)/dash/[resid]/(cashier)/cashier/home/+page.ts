import { notYetAvailable } from '$lib/routing/not-yet-available';
import type { PageLoad } from './$types';

export const load: PageLoad = () => notYetAvailable();
