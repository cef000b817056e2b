import type { HandleClientError } from '@sveltejs/kit';

// The router's error hook only reports; the error page shows the status.
export const handleError: HandleClientError = ({ error, status, message }) => {
  console.error('Navigation error', status, message, error);
};
