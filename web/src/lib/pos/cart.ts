import type { Product } from '$lib/api/records';

// The cart: one line per product in the order of first addition, identified by the product id.

export type CartLine = Product & { quantity: number };

const sameId = (a: unknown, b: unknown) => String(a) === String(b);

export function add_to_cart(cart: CartLine[], product: Product): CartLine[] {
  if (cart.some((line) => sameId(line.id, product.id)))
    return cart.map((line) =>
      sameId(line.id, product.id) ? { ...line, quantity: line.quantity + 1 } : line,
    );
  return [...cart, { ...product, quantity: 1 }];
}

export function increase_line(cart: CartLine[], id: unknown): CartLine[] {
  return cart.map((line) =>
    sameId(line.id, id) ? { ...line, quantity: line.quantity + 1 } : line,
  );
}

/** A line of quantity 1 goes. */
export function decrease_line(cart: CartLine[], id: unknown): CartLine[] {
  return cart
    .map((line) => (sameId(line.id, id) ? { ...line, quantity: line.quantity - 1 } : line))
    .filter((line) => line.quantity >= 1);
}

export function remove_line(cart: CartLine[], id: unknown): CartLine[] {
  return cart.filter((line) => !sameId(line.id, id));
}

export function lineAmount(line: CartLine): number {
  return Number(line.current_price) * line.quantity;
}

export function subtotal_of(cart: CartLine[]): number {
  return cart.reduce((sum, line) => sum + lineAmount(line), 0);
}

export function quantityOf(cart: CartLine[], id: unknown): number {
  return cart.find((line) => sameId(line.id, id))?.quantity ?? 0;
}
