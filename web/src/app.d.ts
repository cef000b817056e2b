// See https://svelte.dev/docs/kit/types#app.d.ts
import type { MorvenlineBridge } from '$lib/native/transport';

declare global {
  namespace App {
    // interface Error {}
    // interface Locals {}
    // interface PageData {}
    // interface PageState {}
    // interface Platform {}
  }

  interface Window {
    __MORVENLINE__?: MorvenlineBridge;
  }
}

export {};
