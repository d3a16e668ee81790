import { beforeEach, describe, expect, it } from 'vitest';
import { useConnectionStore } from '../stores/connectionStore';
import { useRoastingStore } from '../stores/roastingStore';
import { endLiveState } from './pageCutOff';

const point = (timestamp: number) => ({ timestamp, bt: 150, et: 200 }) as never;
const session = { id: 's-1' } as never;

beforeEach(() => {
  useConnectionStore.setState({ status: 'connected', activePollIntervalMs: 250 });
});

describe('a page cut off from brimvale', () => {
  it.each([
    ['recording', { isRoasting: true, currentSession: session, dataPoints: [point(1), point(2)] }],
    ['standing by', { isStandby: true, isRoasting: false, currentSession: null, dataPoints: [point(1)] }],
    ['counting down to the start', { isCountingDown: true, countdownSeconds: 3, initialCountdownSeconds: 5, currentSession: null }],
  ])('while %s shows no live connection and nothing running any more', (_case, state) => {
    useRoastingStore.setState({ isRoasting: false, isStandby: false, isCountingDown: false, ...state });
    endLiveState();
    expect(useConnectionStore.getState()).toMatchObject({ status: 'disconnected', activePollIntervalMs: null });
    expect(useRoastingStore.getState()).toMatchObject({ isRoasting: false, isStandby: false, isCountingDown: false });
  });

  it('keeps what was recorded, so Save can still say why it cannot store it', () => {
    const points = [point(1), point(2)];
    useRoastingStore.setState({ isRoasting: true, currentSession: session, dataPoints: points });
    endLiveState();
    expect(useRoastingStore.getState()).toMatchObject({ currentSession: session, dataPoints: points });
  });
});
