// Sign-in accounts: password hashes, the accounts file, bearer tokens.
import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';

export const ROLES = ['admin', 'cashier', 'waiter'];

// Passwords are kept only as salted scrypt hashes.
export function hashPassword(password) {
  const salt = randomBytes(16);
  return { salt, hash: scryptSync(password, salt, 32) };
}

export function verifyPassword(password, stored) {
  if (typeof password !== 'string' || !stored) return false;
  const hash = scryptSync(password, stored.salt, stored.hash.length);
  return timingSafeEqual(hash, stored.hash);
}

// The accounts file: { "<username>": { "password": "...", "role": "admin|cashier|waiter" } }.
// A bare text value is the password of a cashier account.
// Gives [{ username, role, password: hash }] or throws with the reason.
export function loadAccounts(file) {
  let parsed;
  try {
    parsed = JSON.parse(readFileSync(file, 'utf8'));
  } catch (err) {
    throw new Error(`cannot read accounts file ${file}: ${err.message}`);
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new Error(`accounts file ${file}: expected an object of user names`);
  }
  return Object.entries(parsed).map(([username, entry]) => {
    const { password, role = 'cashier' } = typeof entry === 'string' ? { password: entry } : (entry ?? {});
    if (typeof password !== 'string' || password === '') {
      throw new Error(`accounts file ${file}: "${username}" has no password`);
    }
    if (!ROLES.includes(role))
      throw new Error(`accounts file ${file}: "${username}" has unknown role "${role}"`);
    return { username, role, password: hashPassword(password) };
  });
}

export function newToken() {
  return randomBytes(24).toString('base64url');
}
