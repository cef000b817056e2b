// The fixed toast box of the settings and waiters screens: showing a toast replaces the one on
// screen and clears the box 3 seconds later. Earlier timers are left running, so a toast that
// follows another within 3 seconds goes when the earlier timer runs out.

export type ToastKind = 'success' | 'error' | 'info';
export interface BoxToast {
  message: string;
  kind: ToastKind;
}

export const TOAST_LIFETIME_MS = 3000;

export function show_toast(
  set: (toast: BoxToast | null) => void,
  message: string,
  kind: ToastKind,
  schedule: (fn: () => void, ms: number) => unknown = setTimeout,
): void {
  set({ message, kind });
  schedule(() => set(null), TOAST_LIFETIME_MS);
}

export const TOAST_COLOURS: Record<ToastKind, string> = {
  success: 'bg-green-600',
  error: 'bg-red-600',
  info: 'bg-blue-600',
};
