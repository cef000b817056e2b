import { describe, expect, it } from 'vitest';
import { avatarSvg, avatarUrl } from './avatar';
import { initials, placeholderSvg } from './placeholder';

describe('avatar', () => {
  it('draws the same face for the same name and different faces for different names', () => {
    expect(avatarUrl('cashier1')).toBe(avatarUrl('cashier1'));
    const faces = new Set(['cashier1', 'admin', 'waiter1', 'ravi', 'meena', ''].map(avatarSvg));
    expect(faces.size).toBeGreaterThan(4);
    expect(avatarUrl('')).toMatch(/^data:image\/svg\+xml;utf8,/);
  });
});

describe('placeholder', () => {
  it('shows the letters on the given colours and escapes markup', () => {
    const svg = placeholderSvg('<a', { size: 512 });
    expect(svg).toContain('width="512"');
    expect(svg).toContain('fill="#FF6347"');
    expect(svg).toContain('fill="#FFFFFF"');
    expect(svg).toContain('&#60;a</text>');
  });

  it('takes whole characters of a Tamil name', () => {
    expect(initials('இட்லி', 2)).toBe('இட');
    expect(initials(null, 1)).toBe('');
  });
});
