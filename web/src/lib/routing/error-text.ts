/** The line under the error page's status code. */
export function errorTitle(status: number | null | undefined): string {
  if (status === 404) return 'Page Not Found';
  if (status === 500) return 'Internal Server Error';
  return 'This Option Will Be Available Soon, Contact Developer';
}
