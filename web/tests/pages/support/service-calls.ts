import { DEMO } from './pages';

// The service's own API, as the sample accounts use it: signing in, and calls with the token.

/** Signs `username` in at the service and gives the bearer token. */
export async function tokenFor(
  serviceUrl: string,
  username: string,
  password: string,
  restaurant = DEMO,
): Promise<string> {
  const response = await fetch(`${serviceUrl}${restaurant}/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password }),
  });
  const body = (await response.json()) as { token?: string; message?: string };
  if (!response.ok || !body.token) throw new Error(`sign-in of ${username}: ${body.message}`);
  return body.token;
}

/** A call of the service's API as the holder of `token`: its answer, or an error if it refused. */
export async function serviceCall<Answer = Record<string, unknown>>(
  serviceUrl: string,
  token: string,
  method: string,
  path: string,
  body?: unknown,
  restaurant = DEMO,
): Promise<Answer> {
  const response = await fetch(`${serviceUrl}${restaurant}/${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as Record<string, unknown>;
  if (!response.ok || answer.status === false) {
    throw new Error(`${method} ${path}: ${answer.message ?? response.status}`);
  }
  return answer as Answer;
}

/** Adds a category through the service's API and gives its id. */
export async function addCategory(
  serviceUrl: string,
  token: string,
  category: { name: string; [key: string]: unknown },
): Promise<number> {
  await serviceCall(serviceUrl, token, 'POST', 'categories/add', category);
  const { categories } = await serviceCall<{ categories: { id: number; name: string }[] }>(
    serviceUrl,
    token,
    'GET',
    'categories/list',
  );
  return categories.find((c) => c.name === category.name)!.id;
}
