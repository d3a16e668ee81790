// The chart's x range and the split layout's main-only controls.

import { parseClockText } from '../model/timeText';

export interface TimeAxisSetting {
  min: string;
  max: string;
  step: string;
}

export interface XRangeInput {
  timeAxis: TimeAxisSetting;
  /** A countdown or recording runs. */
  active: boolean;
  initialCountdownSeconds: number;
  referenceDuration: number | null;
  backgroundDuration: number | null;
  replayTotalTime: number;
  elapsedTime: number;
}

export function xRange(input: XRangeInput): [number, number] {
  const step = parseClockText(input.timeAxis.step);
  let min = parseClockText(input.timeAxis.min);
  if (input.active && input.initialCountdownSeconds > 0) min = Math.min(min, -input.initialCountdownSeconds);
  const candidates: number[] = [];
  if (input.referenceDuration !== null) candidates.push(input.referenceDuration + step);
  if (input.backgroundDuration !== null) candidates.push(input.backgroundDuration + step);
  if (input.replayTotalTime > 0) candidates.push(input.replayTotalTime + step);
  let max = candidates.length > 0 ? Math.max(...candidates) : parseClockText(input.timeAxis.max) + step;
  if (input.elapsedTime > max) max += Math.ceil((input.elapsedTime - max) / 60) * 60;
  return [min, max];
}

export type MainOnlyControl = 'power' | 'speed' | 'pressure';

export interface SliderLike {
  id: string;
  category?: string;
  max?: number | null;
}

export interface SplitLayout {
  mainOnly: MainOnlyControl[];
  controlYMax: number | null;
}

/**
 * With the split layout, sliders whose range dwarfs the control chart (max
 * above 150) stay on the main chart; the control chart's y range fits the rest.
 */
export function splitLayout(commands: SliderLike[] | null | undefined, splitChart: boolean): SplitLayout {
  const sliders = (commands ?? []).filter((c) => c.category === 'slider' && typeof c.max === 'number');
  const mainOnly: MainOnlyControl[] = [];
  if (splitChart) {
    for (const c of sliders) {
      if ((c.max as number) <= 150) continue;
      const id = c.id.toLowerCase();
      const control: MainOnlyControl | null = id.startsWith('burner') ? 'power' : id.startsWith('drum') ? 'speed' : id.startsWith('damper') ? 'pressure' : null;
      if (control && !mainOnly.includes(control)) mainOnly.push(control);
    }
  }
  const small = sliders.map((c) => c.max as number).filter((max) => max <= 150);
  const largest = small.length > 0 ? Math.max(...small) : 0;
  return { mainOnly, controlYMax: largest > 0 ? largest + 20 : null };
}
