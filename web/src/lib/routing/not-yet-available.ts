import { error } from '@sveltejs/kit';

// Screens that this release does not offer yet: their routes end on the error page with 501,
// which it shows as "This Option Will Be Available Soon, Contact Developer".
export function notYetAvailable(): never {
  error(501, 'Not Implemented');
}
