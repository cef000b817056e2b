// The look of a text field, select or text area under its label in a dialog, with the focus ring
// in the admin's red or the cashier's brown.
export const ADMIN_FIELD =
  'mt-1 w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-red-500 focus:outline-none';
export const CASHIER_FIELD =
  'mt-1 w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-[#3E2723] focus:outline-none';
