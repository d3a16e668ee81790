import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '../cloud/authStore';
import { useLogData } from './useLogData';

describe('useLogData', () => {
  beforeEach(() => useAuthStore.setState({ user: null, isAuthenticated: false }));

  it.each([
    ['the name', { id: 'u', email: 'ana@example.com', name: 'Ana' }, 'Ana'],
    ['the e-mail without a name', { id: 'u', email: 'ana@example.com', name: null }, 'ana@example.com'],
  ])('the operator is the signed-in user: %s', (_name, user, expected) => {
    useAuthStore.setState({ user, isAuthenticated: true });
    const { result } = renderHook(() => useLogData());
    expect(result.current[0].operator).toBe(expected);
  });

  it('fills in a user who signs in later, but never overwrites what the operator typed', () => {
    const { result } = renderHook(() => useLogData());
    expect(result.current[0].operator).toBe('');
    act(() => useAuthStore.setState({ user: { id: 'u', email: 'ana@example.com', name: 'Ana' }, isAuthenticated: true }));
    expect(result.current[0].operator).toBe('Ana');
    act(() => result.current[1]({ ...result.current[0], operator: 'Ben' }));
    act(() => useAuthStore.setState({ user: { id: 'v', email: 'cy@example.com', name: 'Cy' }, isAuthenticated: true }));
    expect(result.current[0].operator).toBe('Ben');
  });
});
