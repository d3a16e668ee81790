// @vitest-environment happy-dom
import '../i18n';
import { describe, expect, it } from 'vitest';
import { authErrorKey, authErrorText } from './authErrors';

const apiError = (message: string, code?: string) => Object.assign(new Error(message), { code });

describe('auth error texts', () => {
  it.each([
    ['the code invalid_credentials', apiError('whatever', 'invalid_credentials'), 'auth:invalidCredentials'],
    ['the code user_already_exists', apiError('User already registered', 'user_already_exists'), 'auth:emailExists'],
    ['the code email_address_invalid', apiError('bad', 'email_address_invalid'), 'validation:invalidEmail'],
    ['the code weak_password', apiError('Password should be longer', 'weak_password'), 'validation:passwordMinLength'],
    [
      'the code same_password, whose text matches no row',
      apiError('New password should be different from the old password.', 'same_password'),
      'auth:samePassword',
    ],
    ['an unknown code, then the text', apiError('Invalid login credentials', 'other'), 'auth:invalidCredentials'],
    ['the identities sign', new Error('already registered'), 'auth:emailExists'],
    ['"Unable to validate"', new Error('Unable to validate email address: invalid format'), 'validation:invalidEmail'],
    ['"password" and "6"', new Error('password must have 6 characters'), 'validation:passwordMinLength'],
    ['case: "Password" with a capital does not match', new Error('Password of 6'), 'common:error'],
    ['the web view fetch failure', new TypeError('Failed to fetch'), 'error:networkError'],
    ['a rejected text', 'network down', 'error:networkError'],
    ['the failed sign-up text', new Error('회원가입에 실패했습니다'), 'common:error'],
  ])('%s', (_case, failure, key) => {
    expect(authErrorKey(failure)).toBe(key);
  });

  it('answers in the current language', () => {
    expect(authErrorText(apiError('x', 'invalid_credentials'))).toBe('Invalid email or password');
  });
});
