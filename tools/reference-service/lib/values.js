// Conversions between the JSON values the pages send and the values the service keeps.

// A number, or a text holding a decimal literal; anything else gives NaN.
export function parseAmount(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : NaN;
  if (typeof value === 'string' && /^\s*[-+]?(\d+(\.\d*)?|\.\d+)\s*$/.test(value)) return Number(value);
  return NaN;
}

// Money as the service hands it out: a text with exactly two decimals, rounded half away from zero.
export function money(amount) {
  const cents = Math.round(Math.abs(amount) * 100 + 1e-7);
  const text = (cents / 100).toFixed(2);
  return amount < 0 && cents !== 0 ? `-${text}` : text;
}

// Flags are kept as 1 or 0; the pages send 1/0, true/false or their texts. Gives undefined for anything else.
export function parseFlag(value) {
  if (value === true || value === 1 || value === '1' || value === 'true') return 1;
  if (value === false || value === 0 || value === '0' || value === 'false') return 0;
  return undefined;
}

// An id as a positive integer (number or its text); undefined otherwise.
export function parseId(value) {
  if (typeof value === 'number' && Number.isInteger(value) && value > 0) return value;
  if (typeof value === 'string' && /^\d+$/.test(value.trim())) {
    const id = Number(value.trim());
    return id > 0 && Number.isSafeInteger(id) ? id : undefined;
  }
  return undefined;
}

export function isBlank(value) {
  return value === undefined || value === null || (typeof value === 'string' && value.trim() === '');
}

// Optional text: absent, null and blank become null; other values their text.
export function optionalText(value) {
  if (value === undefined || value === null) return null;
  const text = String(value);
  return text.trim() === '' ? null : text;
}

// The restaurant's clock: India Standard Time, whatever the zone of the machine.
const IST_OFFSET_MS = (5 * 60 + 30) * 60 * 1000;
const pad = (n, width = 2) => String(n).padStart(width, '0');

export function formatDateTime(wall) {
  return (
    `${pad(wall.getUTCFullYear(), 4)}-${pad(wall.getUTCMonth() + 1)}-${pad(wall.getUTCDate())} ` +
    `${pad(wall.getUTCHours())}:${pad(wall.getUTCMinutes())}:${pad(wall.getUTCSeconds())}`
  );
}

// The current restaurant time as "YYYY-MM-DD HH:MM:SS".
export function restaurantNow(now = Date.now()) {
  return formatDateTime(new Date(now + IST_OFFSET_MS));
}

function validCalendarDate(year, month, day) {
  const d = new Date(Date.UTC(year, month - 1, day));
  return d.getUTCFullYear() === year && d.getUTCMonth() === month - 1 && d.getUTCDate() === day;
}

export function isDate(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return !!m && validCalendarDate(Number(m[1]), Number(m[2]), Number(m[3]));
}

export function isMonth(text) {
  const m = /^(\d{4})-(\d{2})$/.exec(text);
  return !!m && Number(m[2]) >= 1 && Number(m[2]) <= 12;
}

// Reads an order's time stamp into the kept form "YYYY-MM-DD HH:MM:SS" (restaurant time).
// Takes the 24-hour form, the 12-hour form with AM/PM that the order-entry screen sends
// ("2025-12-16 07:05:09 PM"), and an ISO 8601 time with a zone, which is moved to restaurant
// time. Gives null for anything else.
export function parseStamp(text) {
  if (typeof text !== 'string') return null;
  const local = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([AaPp])\.?[Mm]\.?)?$/.exec(
    text.trim(),
  );
  if (local) {
    const [, y, mo, d, h, mi, s = '0', half] = local;
    let hour = Number(h);
    const minute = Number(mi);
    const second = Number(s);
    if (half) {
      if (hour < 1 || hour > 12) return null;
      hour = (hour % 12) + (half.toLowerCase() === 'p' ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) return null;
    if (!validCalendarDate(Number(y), Number(mo), Number(d))) return null;
    return `${y}-${mo}-${d} ${pad(hour)}:${mi}:${pad(second)}`;
  }
  if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/.test(text.trim())) {
    const ms = Date.parse(text.trim());
    if (Number.isNaN(ms)) return null;
    return restaurantNow(ms);
  }
  return null;
}
