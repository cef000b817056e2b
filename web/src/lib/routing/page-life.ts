import { onDestroy } from 'svelte';

// The requests of a shown screen end with it. A screen goes when the app shows another one (its
// component is destroyed) or when the document itself is left (reload, Back to another document,
// the window closing): the desktop engine then stops the page's loads and fails each pending
// fetch ("Load failed") while the page can still open an alert, which would stand in the way of
// the leaving. So a screen's pending requests are aborted as it goes, and a failure that reaches
// it after that is logged on the console, never alerted: nobody is looking at that screen.

let documentLeft = false;
let watching = false;

function watchDocument(): void {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  // The first sign of the document being left; no screen of the app asks to stay.
  window.addEventListener('beforeunload', () => (documentLeft = true));
  window.addEventListener('pagehide', () => (documentLeft = true));
  // Shown again from the engine's page cache.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) documentLeft = false;
  });
}

export interface PageLife {
  /** Aborted as the screen goes. */
  signal: AbortSignal;
  /** fetch, aborted as the screen goes. */
  fetch: typeof fetch;
  /** The screen is still the one shown. */
  shown(): boolean;
  /** The alert dialog while the screen is shown; a console line once it has gone. */
  alert(text: string): void;
}

/** The life of the screen whose component calls it (during its set-up). */
export function page_life(alert: (text: string) => void = (t) => window.alert(t)): PageLife {
  watchDocument();
  const controller = new AbortController();
  onDestroy(() => controller.abort());
  const shown = () => !controller.signal.aborted && !documentLeft;
  return {
    signal: controller.signal,
    fetch: (input, init) =>
      fetch(input, {
        ...init,
        signal: init?.signal
          ? AbortSignal.any([init.signal, controller.signal])
          : controller.signal,
      }),
    shown,
    alert(text) {
      if (shown()) alert(text);
      else console.info('Not shown, the screen was left while its request was pending:', text);
    },
  };
}
