import { describe, expect, it } from 'vitest';
import { errorTitle } from './error-text';

describe('error page text', () => {
  it.each([
    [404, 'Page Not Found'],
    [500, 'Internal Server Error'],
    [501, 'This Option Will Be Available Soon, Contact Developer'],
    [403, 'This Option Will Be Available Soon, Contact Developer'],
    [null, 'This Option Will Be Available Soon, Contact Developer'],
  ])('%s', (status, text) => expect(errorTitle(status)).toBe(text));
});
