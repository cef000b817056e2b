import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DEFAULT_CATEGORY_PICTURE, DEFAULT_PRODUCT_PICTURE } from '$lib/catalogue/default-pictures';
import { printer_defaults } from '$lib/settings-screens/printer-config';
import { INSTALLATION_UPI_ID, PICTURE_HOST, PLACEHOLDER_ADDRESS } from './installation';

// The installation data comes from the build's settings (web/.env, or the build's environment),
// not from the code.

function buildSetting(name: string): string {
  if (process.env[name] !== undefined) return process.env[name]!;
  const file = readFileSync(join(import.meta.dirname, '..', '..', '..', '.env'), 'utf8');
  const line = file.split('\n').find((l) => l.startsWith(`${name}=`));
  if (line === undefined) throw new Error(`${name} is not set in web/.env`);
  return line.slice(name.length + 1);
}

describe('installation settings', () => {
  it('the default pictures lie on the configured image host', () => {
    const host = buildSetting('PUBLIC_PICTURE_HOST').replace(/\/+$/, '');
    expect(PICTURE_HOST).toBe(host);
    expect(DEFAULT_CATEGORY_PICTURE).toBe(`${host}/morvenline_default_category.png`);
    expect(DEFAULT_PRODUCT_PICTURE).toBe(`${host}/morvenline_pizza.png`);
  });

  it('the local printer set-up starts with the configured payee and placeholder address', () => {
    expect(INSTALLATION_UPI_ID).toBe(buildSetting('PUBLIC_UPI_PAYEE'));
    expect(PLACEHOLDER_ADDRESS).toBe(buildSetting('PUBLIC_PLACEHOLDER_ADDRESS'));
    expect(printer_defaults()).toMatchObject({
      upi_id: INSTALLATION_UPI_ID,
      shop_address: PLACEHOLDER_ADDRESS,
    });
  });

  it('web/.env carries the sample installation', () => {
    const file = readFileSync(join(import.meta.dirname, '..', '..', '..', '.env'), 'utf8');
    expect(file).toContain('PUBLIC_PICTURE_HOST=https://images.morvenline.in\n');
    expect(file).toContain('PUBLIC_UPI_PAYEE=morvenline@okbank\n');
    expect(file).toContain('PUBLIC_PLACEHOLDER_ADDRESS=1 Main Street, Chennai 600001\n');
  });
});
