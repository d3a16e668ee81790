/** The text of a rejection: an error's message, else the rejected value itself as text. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
