// The paper of the A4 reports. The rule goes into the document head while a report page is shown
// (and leaves with it), so other pages keep the print set-up of the web view.
export function a4PageRule(margin: string): string {
  return `<style>@page { size: A4; margin: ${margin}; }</style>`;
}
