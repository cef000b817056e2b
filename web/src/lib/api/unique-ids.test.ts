import { afterEach, describe, expect, it, vi } from 'vitest';
import { first_of_each, first_of_each_id } from './unique-ids';

afterEach(() => vi.restoreAllMocks());

describe('lists named by id', () => {
  it.each([
    ['no repeats', [1, 2, 3], [1, 2, 3], null],
    ['a repeat: the first kept', [1, 2, 1], [1, 2], '1'],
    ['a number and its text are one id', [7, '7', 8], [7, 8], '7'],
    ['several', [1, 1, 2, 2, 1], [1, 2], '1, 2, 1'],
  ] as const)('%s', (_, ids, kept, warned) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const list = ids.map((id, at) => ({ id, at }));
    const shown = first_of_each_id(list, 'Products');
    expect(shown.map((e) => e.id)).toEqual(kept);
    // The first of each, in the answer's order.
    expect(shown.map((e) => e.at)).toEqual(
      kept.map((id) => ids.findIndex((x) => String(x) === String(id))),
    );
    if (warned === null) expect(warn).not.toHaveBeenCalled();
    else expect(warn).toHaveBeenCalledWith(expect.stringContaining('Products'), warned);
  });

  it('by any key', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const list = [{ slug: 'a' }, { slug: 'b' }, { slug: 'a' }];
    expect(first_of_each(list, (r) => r.slug, 'Restaurants')).toEqual([
      { slug: 'a' },
      { slug: 'b' },
    ]);
  });
});
