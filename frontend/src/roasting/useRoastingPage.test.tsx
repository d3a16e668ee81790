import '../i18n';
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';

vi.mock('../cloudClient/cloudClient', () => ({
  cloudClient: { auth: { onAuthStateChange: () => ({ data: { subscription: { unsubscribe() {} } } }) } },
  SESSION_STORAGE_KEY: 'sb-test-auth-token',
}));

import { ToastProvider } from '../controls/ToastProvider';
import { useRoastingStore } from '../stores/roastingStore';
import { requestRoastSave } from './saveRequest';
import { useRoastingPage } from './useRoastingPage';

const wrapper = ({ children }: { children: ReactNode }) => <ToastProvider>{children}</ToastProvider>;

describe('"save first" from the quit question', () => {
  it('stops the running roast and opens the save dialog, also when it was asked for before the live page was shown', () => {
    useRoastingStore.setState({ isRoasting: true, currentSession: { id: 's-1' } as never });
    requestRoastSave();
    const { result } = renderHook(() => useRoastingPage(), { wrapper });
    expect(result.current.dialog?.recording.session.id).toBe('s-1');
    expect(useRoastingStore.getState().isRoasting).toBe(false);
  });

  it('leaves a save dialog that is already open as it is', () => {
    useRoastingStore.setState({ isRoasting: true, currentSession: { id: 's-2' } as never });
    const { result } = renderHook(() => useRoastingPage(), { wrapper });
    act(() => requestRoastSave());
    const shown = result.current.dialog;
    useRoastingStore.setState({ currentSession: { id: 's-3' } as never });
    act(() => requestRoastSave());
    expect(result.current.dialog).toBe(shown);
  });
});
