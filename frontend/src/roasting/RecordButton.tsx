// The record button: idle → standby → countdown → recording, a long press
// that leaves standby, and the mode menu.

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { cn } from '../controls/cn';
import { useGeneralSettingsStore, type PlaybackMode } from '../stores/generalSettingsStore';
import { useRoastingStore } from '../stores/roastingStore';

const LONG_PRESS_MS = 1200;
const MODES: Array<{ mode: PlaybackMode; key: string }> = [
  { mode: 'playback', key: 'roasting:record.playback' },
  { mode: 'record', key: 'roasting:record.recordMode' },
  { mode: 'manual', key: 'roasting:record.manual' },
];

export interface RecordButtonProps {
  onStart: () => void;
  onStop: () => void;
}

export function RecordButton({ onStart, onStop }: RecordButtonProps) {
  const { t } = useTranslation();
  const { isRoasting, isCountingDown, isStandby, countdownSeconds } = useRoastingStore(
    useShallow((s) => ({ isRoasting: s.isRoasting, isCountingDown: s.isCountingDown, isStandby: s.isStandby, countdownSeconds: s.countdownSeconds })),
  );
  const { startDelayEnabled, startDelaySeconds, setSettings } = useGeneralSettingsStore(
    useShallow((s) => ({ startDelayEnabled: s.startDelayEnabled, startDelaySeconds: s.startDelaySeconds, setSettings: s.set })),
  );
  const [menuOpen, setMenuOpen] = useState(false);
  const pressTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const swallowClick = useRef(false);

  const state = isRoasting ? 'recording' : isCountingDown ? 'countdown' : isStandby ? 'standby' : 'idle';
  const delay = startDelayEnabled && startDelaySeconds > 0;

  const cancelPress = () => {
    if (pressTimer.current !== null) clearTimeout(pressTimer.current);
    pressTimer.current = null;
  };
  useEffect(() => cancelPress, []);

  const onPointerDown = () => {
    if (state !== 'standby') return;
    cancelPress();
    pressTimer.current = setTimeout(() => {
      pressTimer.current = null;
      swallowClick.current = true;
      useRoastingStore.getState().stopStandby();
    }, LONG_PRESS_MS);
  };

  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    const store = useRoastingStore.getState();
    if (state === 'recording') onStop();
    else if (state === 'countdown') store.cancelCountdown();
    else if (state === 'standby') {
      if (delay) store.startCountdown(startDelaySeconds);
      else onStart();
    } else store.startStandby();
  };

  const label =
    state === 'recording'
      ? t('roasting:record.stop')
      : state === 'countdown'
        ? t('roasting:record.buttonWithDelay', { seconds: countdownSeconds })
        : state === 'standby'
          ? delay
            ? t('roasting:record.buttonWithDelay', { seconds: startDelaySeconds })
            : t('roasting:record.button')
          : t('roasting:record.standby', '준비');
  const colour =
    state === 'recording' ? 'bg-red-600 hover:bg-red-700' : state === 'idle' ? 'bg-green-600 hover:bg-green-700' : 'bg-blue-600 hover:bg-blue-700';
  const pulsing = state === 'recording' || state === 'countdown';

  return (
    <div className="relative flex w-64 shrink-0 select-none" onContextMenu={(e) => e.preventDefault()}>
      <button
        type="button"
        data-testid="record-button"
        className={cn('flex h-11 min-w-0 flex-1 items-center justify-center gap-2 rounded-l-lg px-3 font-semibold text-white', colour)}
        onClick={onClick}
        onPointerDown={onPointerDown}
        onPointerUp={cancelPress}
        onPointerLeave={cancelPress}
      >
        <span className={cn('h-2.5 w-2.5 shrink-0 rounded-full bg-white', pulsing ? 'animate-pulse' : 'opacity-60')} />
        <span className="truncate">{label}</span>
      </button>
      <button
        type="button"
        title={t('roasting:record.title')}
        aria-expanded={menuOpen}
        className={cn('flex h-11 w-8 items-center justify-center rounded-r-lg border-l border-white/30 text-white', colour)}
        onClick={() => setMenuOpen((open) => !open)}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M2 4l4 4 4-4" stroke="currentColor" strokeWidth="1.5" fill="none" />
        </svg>
      </button>
      {menuOpen && (
        <div role="menu" className="absolute top-12 right-0 z-30 w-full rounded-lg border border-border bg-surface py-1 shadow-lg">
          {MODES.map(({ mode, key }) => (
            <button
              key={mode}
              type="button"
              role="menuitem"
              className="block w-full px-3 py-2 text-left text-sm text-text-primary hover:bg-surface-hover"
              onClick={() => {
                setSettings({ defaultPlaybackMode: mode });
                setMenuOpen(false);
              }}
            >
              {t(key)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
