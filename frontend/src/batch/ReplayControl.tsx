// The replay panel of the live screen: a recorded roast played back as if it
// came from the roaster, with pause, speed and seek.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass } from '../controls/Modal';
import { cn } from '../controls/cn';
import { onRoastingStatus } from '../bindings/events';
import { failureText } from '../bindings/failure';
import { replayPause, replaySeek, replaySetSpeed, replayStart, replayStop } from '../bindings/replay';
import { openFileDialog } from '../bindings/shell';
import { isReplaySession, useRoastingStore } from '../stores/roastingStore';
import { useFrameSelection } from '../stores/useFrameSelection';
import type { RoastSession } from '../model/roastSession';
import { REPLAY_SPEEDS, pendingControlEvents, pendingRoastEvents, replayFileName } from './replayPlan';

const ALOG_FILTER = [{ name: 'Artisan', extensions: ['alog'] }];
const clock = (seconds: number) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;

function replaySession(): RoastSession {
  const now = new Date().toISOString();
  return { id: `replay-${Date.now()}`, roasterId: '', beanId: '', chargeTemp: 0, chargeWeight: 0, notes: '', startTime: now, createdAt: now, updatedAt: now };
}

// Starts follow one another: a new start waits until the previous one has
// stopped the old replay, so two replays never feed one recording.
let lastStart: Promise<unknown> = Promise.resolve();

export function ReplayControl() {
  const { t } = useTranslation();
  const state = useRoastingStore((s) => s.replayState);
  const fileName = useRoastingStore((s) => s.replayFileName);
  const total = useRoastingStore((s) => s.replayTotalTime);
  const filePath = useRoastingStore((s) => s.replayFilePath);
  const pendingPath = useRoastingStore((s) => s.pendingReplayPath);
  const elapsed = useFrameSelection(useRoastingStore, (s) => s.elapsedTime);
  const [speed, setSpeed] = useState(1);
  const [menuOpen, setMenuOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [seekValue, setSeekValue] = useState<number | null>(null);
  const seekTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const menu = useRef<HTMLDivElement>(null);

  const start = useCallback(
    (path: string) => {
      const run = async () => {
        const roasting = useRoastingStore.getState();
        // A replay resets the recording: never over a live or unsaved roast.
        const session = roasting.currentSession as { saved?: boolean } | null;
        const live = roasting.currentSession !== null && !isReplaySession(roasting.currentSession);
        if (live && (roasting.isRoasting || (session?.saved !== true && roasting.dataPoints.length > 0))) {
          setError(t('roasting:replay.unsavedRoast'));
          return;
        }
        setError(null);
        roasting.setReplayState('loading');
        try {
          // The previous replay stops before the recording is reset: its last
          // points then arrive before the reset, never inside the new recording.
          await replayStop().catch(() => undefined);
          const store = useRoastingStore.getState();
          store.reset();
          store.setReplayState('loading');
          store.startRoasting(replaySession());
          const result = await replayStart({ path, speed });
          store.setReplayInfo({ fileName: replayFileName(path), totalTime: result.totalTime, pointCount: result.pointCount, filePath: path });
          store.loadReplayControlEvents(pendingControlEvents(result));
          store.setReplayPendingEvents(pendingRoastEvents(result));
          store.setReplayState('playing');
        } catch (failure) {
          console.warn('[ReplayControl] Failed to start replay:', failureText(failure));
          setError(failureText(failure));
          useRoastingStore.getState().stopRoasting();
          useRoastingStore.getState().setReplayState('idle');
        }
      };
      lastStart = lastStart.then(run, run);
      return lastStart;
    },
    [speed, t],
  );

  // A stored batch waits here until the panel can start it.
  useEffect(() => {
    if (!pendingPath) return;
    useRoastingStore.getState().setPendingReplayPath(null);
    void start(pendingPath);
  }, [pendingPath, start]);

  useEffect(() => {
    const unlisten = onRoastingStatus((status) => {
      if (status.status !== 'replay_complete') return;
      useRoastingStore.getState().stopRoasting();
      useRoastingStore.getState().setReplayState('completed');
    });
    return () => {
      void unlisten.then((stop) => stop());
    };
  }, []);

  useEffect(() => {
    if (!menuOpen) return;
    const close = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [menuOpen]);

  useEffect(() => () => {
    if (seekTimer.current) clearTimeout(seekTimer.current);
  }, []);

  const pick = async () => {
    const path = await openFileDialog(ALOG_FILTER);
    if (path) await start(path);
  };
  const togglePause = async () => {
    if (state === 'playing') {
      await replayPause(true);
      useRoastingStore.getState().setReplayState('paused');
    } else if (state === 'paused') {
      await replayPause(false);
      useRoastingStore.getState().setReplayState('playing');
    }
  };
  const chooseSpeed = async (next: number) => {
    setSpeed(next);
    setMenuOpen(false);
    if (state === 'playing' || state === 'paused') await replaySetSpeed(next);
  };
  const stop = async () => {
    await replayStop();
    const store = useRoastingStore.getState();
    store.stopRoasting();
    store.setReplayState('idle');
    store.setReplayInfo({ fileName: null, totalTime: 0, pointCount: 0 });
  };
  const seek = (target: number) => {
    setSeekValue(target);
    useRoastingStore.getState().setElapsedTime(target);
    if (seekTimer.current) clearTimeout(seekTimer.current);
    seekTimer.current = setTimeout(() => {
      seekTimer.current = null;
      setSeekValue(null);
      useRoastingStore.getState().rewindReplay(target, true);
      void replaySeek(target);
    }, 50);
  };

  const active = state === 'playing' || state === 'paused';
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-2 rounded-md border border-border bg-surface px-3 py-2 text-sm" data-testid="replay-control">
      {(state === 'idle' || state === 'error') && (
        <>
          <button type="button" className={buttonClass('primary')} onClick={() => void pick()}>
            {t('roasting:replay.selectFile')}
          </button>
          <span className={cn('min-w-0 flex-1', error ? 'text-status-error' : 'text-text-secondary')}>{error ?? t('roasting:replay.selectHint')}</span>
        </>
      )}
      {state === 'loading' && <span className="text-text-secondary">{t('roasting:replay.loading')}</span>}
      {active && (
        <>
          <button
            type="button"
            className={buttonClass('secondary', 'w-9 px-0')}
            title={state === 'playing' ? t('roasting:replay.pause') : t('roasting:replay.resume')}
            aria-label={state === 'playing' ? t('roasting:replay.pause') : t('roasting:replay.resume')}
            onClick={() => void togglePause()}
          >
            {state === 'playing' ? '❚❚' : '▶'}
          </button>
          <button type="button" className={buttonClass('secondary', 'w-9 px-0')} title={t('roasting:replay.stop')} aria-label={t('roasting:replay.stop')} onClick={() => void stop()}>
            {'■'}
          </button>
          <div className="relative" ref={menu}>
            <button type="button" className={buttonClass()} aria-expanded={menuOpen} onClick={() => setMenuOpen(!menuOpen)}>
              {`${speed}x`}
            </button>
            {menuOpen && (
              <div className="absolute bottom-full z-20 mb-1 flex flex-col rounded-md border border-border bg-surface py-1 shadow-lg">
                {REPLAY_SPEEDS.map((s) => (
                  <button key={s} type="button" className={cn('px-3 py-0.5 text-left hover:bg-surface-hover', s === speed && 'text-accent')} onClick={() => void chooseSpeed(s)}>
                    {`${s}x`}
                  </button>
                ))}
              </div>
            )}
          </div>
          <input
            type="range"
            aria-label={t('roasting:replay.seek')}
            min={0}
            max={total > 0 ? total : 1}
            step={1}
            value={seekValue ?? elapsed}
            onChange={(e) => seek(Number(e.target.value))}
            className="min-w-24 flex-1"
          />
          <span className="font-mono text-text-secondary">{`${clock(seekValue ?? elapsed)} / ${clock(total)}`}</span>
          <span className="min-w-0 max-w-full break-all text-text-primary">{fileName}</span>
        </>
      )}
      {state === 'completed' && (
        <>
          <span className="text-text-primary">{t('roasting:replay.complete')}</span>
          {filePath && (
            <button type="button" className={buttonClass()} onClick={() => void start(filePath)}>
              {t('roasting:replay.restart')}
            </button>
          )}
          <button type="button" className={buttonClass()} onClick={() => void pick()}>
            {t('roasting:replay.another')}
          </button>
        </>
      )}
    </div>
  );
}
