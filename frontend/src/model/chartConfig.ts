// The chart settings the roast chart is shaped by, and the 23 series'
// labels, colours, scales and paths.

export interface AxisSetting {
  min: number;
  max: number;
  step: number;
}

export interface ChartAppearance {
  lineWidth: number;
  colorGradients: boolean;
  roastphaseBar: boolean;
  roastphaseBarText: boolean;
  phaseBackground: boolean;
  splitChart: boolean;
}

export interface ChartColors {
  air: string;
  airSetpoint: string;
  beans: string;
  beansIr: string;
  airRor: string;
  crack: string;
  note: string;
  power: string;
  powerSetpoint: string;
  pressure: string;
  pressureSetpoint: string;
  ror: string;
  speed: string;
  startEnd: string;
  stirrerTemperature: string;
  turningPoint: string;
}

export const DEFAULT_CHART_COLORS: ChartColors = {
  air: '#7ec8e3',
  airSetpoint: '#e05555',
  beans: '#e8524a',
  beansIr: '#d4e830',
  airRor: '#5ce0d8',
  crack: '#b8996e',
  note: '#6b8cc7',
  power: '#40c9a2',
  powerSetpoint: '#60d6d6',
  pressure: '#b07ee8',
  pressureSetpoint: '#d8b4fe',
  ror: '#e8c840',
  speed: '#f07020',
  startEnd: '#8b9a5a',
  stirrerTemperature: '#5a7a30',
  turningPoint: '#a05088',
};

export type ColorKey = keyof ChartColors;
export type MainControl = 'power' | 'speed' | 'pressure';

export interface SeriesSpec {
  label: string;
  color: ColorKey;
  scale: 'y' | 'ror';
  steps?: boolean;
  fill?: boolean;
  /** Index into the screen's series-visibility list. */
  visibility?: number;
  defaultOn?: boolean;
  overlay?: 'reference' | 'background';
  /** The background series switch. */
  bgSwitch?: BackgroundSwitch;
  /** Hidden in the split layout unless this control stays on the main chart. */
  split?: MainControl | 'always';
}

export type BackgroundSwitch = 'bt' | 'et' | 'btRor' | 'etRor' | 'power' | 'fan' | 'damper' | 'drum';

export const SERIES_SPECS: SeriesSpec[] = [
  { label: 'Air', color: 'air', scale: 'y', fill: true, visibility: 0 },
  { label: 'Beans', color: 'beans', scale: 'y', fill: true, visibility: 1 },
  { label: 'Air Setpoint', color: 'airSetpoint', scale: 'y', steps: true, visibility: 2 },
  { label: 'Power', color: 'power', scale: 'y', steps: true, visibility: 3, split: 'power' },
  { label: 'Power Setpoint', color: 'powerSetpoint', scale: 'y', steps: true, visibility: 4, split: 'power' },
  { label: 'Speed', color: 'speed', scale: 'y', steps: true, visibility: 5, split: 'speed' },
  { label: 'Pressure', color: 'pressure', scale: 'y', steps: true, visibility: 6, split: 'pressure' },
  { label: 'Pressure Setpoint', color: 'pressureSetpoint', scale: 'y', steps: true, visibility: 7, split: 'pressure' },
  { label: 'RoR', color: 'ror', scale: 'ror', visibility: 8 },
  { label: 'Air RoR', color: 'airRor', scale: 'ror', visibility: 9 },
  { label: 'Gradient', color: 'turningPoint', scale: 'ror', visibility: 10, defaultOn: false },
  { label: 'Ref BT', color: 'beans', scale: 'y', visibility: 11, overlay: 'reference' },
  { label: 'Ref ET', color: 'air', scale: 'y', visibility: 12, overlay: 'reference' },
  { label: 'Ref BT RoR', color: 'ror', scale: 'ror', visibility: 13, overlay: 'reference' },
  { label: 'Ref ET RoR', color: 'airRor', scale: 'ror', visibility: 14, overlay: 'reference' },
  { label: 'Bg BT', color: 'beans', scale: 'y', overlay: 'background', bgSwitch: 'bt' },
  { label: 'Bg ET', color: 'air', scale: 'y', overlay: 'background', bgSwitch: 'et' },
  { label: 'Bg BT RoR', color: 'ror', scale: 'ror', overlay: 'background', bgSwitch: 'btRor' },
  { label: 'Bg ET RoR', color: 'airRor', scale: 'ror', overlay: 'background', bgSwitch: 'etRor' },
  { label: 'Bg Power', color: 'power', scale: 'y', overlay: 'background', bgSwitch: 'power', split: 'power' },
  { label: 'Bg Fan', color: 'air', scale: 'y', overlay: 'background', bgSwitch: 'fan', split: 'always' },
  { label: 'Bg Damper', color: 'pressure', scale: 'y', overlay: 'background', bgSwitch: 'damper', split: 'pressure' },
  { label: 'Bg Drum', color: 'speed', scale: 'y', overlay: 'background', bgSwitch: 'drum', split: 'speed' },
];

/** The screen's series-visibility list: 13 switches for series 1–13, all on but the gradient. */
export const DEFAULT_SERIES_VISIBILITY: boolean[] = Array.from({ length: 13 }, (_, i) => i !== 10);

export interface BackgroundSwitches {
  bt: boolean;
  et: boolean;
  btRor: boolean;
  etRor: boolean;
  power: boolean;
  fan: boolean;
  damper: boolean;
  drum: boolean;
  events: boolean;
}

export interface SeriesShowInput {
  visibility: boolean[];
  referenceShown: boolean;
  backgroundShown: boolean;
  bgSwitches: BackgroundSwitches;
  hideControlSeries: boolean;
  mainOnly: MainControl[];
}

/** Whether series n (0-based, without x) is drawn. */
export function seriesShown(index: number, input: SeriesShowInput): boolean {
  const spec = SERIES_SPECS[index];
  if (spec.overlay === 'reference' && !input.referenceShown) return false;
  if (spec.overlay === 'background' && (!input.backgroundShown || !input.bgSwitches[spec.bgSwitch as BackgroundSwitch])) return false;
  if (spec.visibility !== undefined && !(input.visibility[spec.visibility] ?? spec.defaultOn ?? true)) return false;
  if (input.hideControlSeries && spec.split) {
    if (spec.split === 'always' || !input.mainOnly.includes(spec.split)) return false;
  }
  return true;
}

/** A colour "#rrggbb" with an alpha of 0–1, as rgba(). */
export function withOpacity(hex: string, alpha: number): string {
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})/i.exec(hex);
  if (!m) return hex;
  return `rgba(${parseInt(m[1], 16)},${parseInt(m[2], 16)},${parseInt(m[3], 16)},${alpha})`;
}

