// Successful answers in the service's envelope: { status: true, message, ...payload }.
export function ok(message, payload = {}) {
  return { status: true, message, ...payload };
}
