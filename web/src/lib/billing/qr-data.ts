// The text of a bill's payment QR code: a UPI payment link with pa, pn, am, (tn,) cu in this order.

const hasUpi = (upi: string | null | undefined): upi is string =>
  typeof upi === 'string' && upi !== '';

/** A placed order: the link names the order; without a UPI id, a note instead of a link. */
export function order_qr_data(
  upi: string | null | undefined,
  shopName: string,
  total: string,
  orderId: string,
): string {
  if (!hasUpi(upi)) return `No UPI ID configured for QR: Order ID ${orderId}`;
  return `upi://pay?pa=${upi}&pn=${encodeURIComponent(shopName)}&am=${total}&tn=Order ID : ${orderId}&cu=INR`;
}

/** The order body, sent before the order has an id. */
export function payload_qr_data(
  upi: string | null | undefined,
  shopName: string,
  total: string,
): string {
  if (!hasUpi(upi)) return 'No UPI ID configured for QR';
  return `upi://pay?pa=${upi}&pn=${encodeURIComponent(shopName)}&am=${total}&cu=INR`;
}

/** A reprint: the payee is the settings' UPI id or the restaurant's own; without one it is left out. */
export function reprint_qr_data(
  payee: string | null | undefined,
  shopName: string,
  total: string,
  orderId: string,
): string {
  const pa = hasUpi(payee) ? `pa=${payee}&` : '';
  return `upi://pay?${pa}pn=${encodeURIComponent(shopName)}&am=${total}&tn=Order ID : ${orderId}&cu=INR`;
}
