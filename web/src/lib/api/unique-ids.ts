// Lists the screens draw one entry per id (or other key) of: an answer of the service that names
// the same id twice would make the screen's keyed list refuse it, and the screen would never leave
// its loading state. The first entry of each id is kept, in the answer's order, and each one left
// out is reported on the console.

/** The entries of `list` whose key (compared as text) has not come before. */
export function first_of_each<T>(
  list: readonly T[],
  keyOf: (entry: T) => unknown,
  what: string,
): T[] {
  const seen = new Set<string>();
  const kept: T[] = [];
  const dropped: string[] = [];
  for (const entry of list) {
    const key = String(keyOf(entry));
    if (seen.has(key)) {
      dropped.push(key);
      continue;
    }
    seen.add(key);
    kept.push(entry);
  }
  if (dropped.length > 0)
    console.warn(
      `${what}: the service named ${dropped.length === 1 ? 'an id' : 'ids'} twice; shown once each, the first kept:`,
      dropped.join(', '),
    );
  return kept;
}

/** `first_of_each` by the entries' `id`. */
export function first_of_each_id<T extends { id?: unknown }>(
  list: readonly T[],
  what: string,
): T[] {
  return first_of_each(list, (entry) => entry.id, what);
}
