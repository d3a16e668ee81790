import i18n from 'i18next';

// The service's error codes come first: the texts they carry differ between
// services (and the same-password text never matches the table below).
const BY_CODE: Record<string, string> = {
  invalid_credentials: 'auth:invalidCredentials',
  user_already_exists: 'auth:emailExists',
  email_address_invalid: 'validation:invalidEmail',
  weak_password: 'validation:passwordMinLength',
  same_password: 'auth:samePassword',
};

// Then the message, case-sensitively; the first matching row wins.
const BY_MESSAGE: Array<[(message: string) => boolean, string]> = [
  [(m) => m.includes('Invalid login credentials'), 'auth:invalidCredentials'],
  [(m) => m.includes('already registered'), 'auth:emailExists'],
  [(m) => m.includes('invalid email') || m.includes('Unable to validate'), 'validation:invalidEmail'],
  [(m) => m.includes('password') && m.includes('6'), 'validation:passwordMinLength'],
  [(m) => m.includes('same_password'), 'auth:samePassword'],
  [(m) => m.includes('network') || m.includes('fetch'), 'error:networkError'],
];

/** The translation key for an authentication failure. */
export function authErrorKey(failure: unknown): string {
  const code = typeof failure === 'object' && failure !== null ? (failure as { code?: unknown }).code : undefined;
  if (typeof code === 'string' && Object.hasOwn(BY_CODE, code)) return BY_CODE[code];
  const message = failure instanceof Error ? failure.message : String(failure);
  return BY_MESSAGE.find(([matches]) => matches(message))?.[1] ?? 'common:error';
}

/** The operator's text for an authentication failure, in the current language. */
export function authErrorText(failure: unknown): string {
  return i18n.t(authErrorKey(failure));
}
