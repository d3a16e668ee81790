// The general, chart and event settings travel between three copies: the
// stores (local storage), the database row 'local' and the user's cloud row.
// Between copies the newer time stamp wins, with one exception: a store that
// found no saved entry when the page loaded holds defaults, not choices, so
// it takes the row's values whatever their age, and nothing is written from
// it before that has happened.

import { isInShell } from '../bridge';
import { dbExecute, dbQuery } from '../bindings/database';
import { failureText } from '../bindings/failure';
import { parseJsonValue } from '../bindings/json';
import type { BackgroundSwitches } from '../model/chartConfig';
import { BACKGROUND_CURVE_KEY, useBackgroundCurveStore } from './backgroundCurveStore';
import { CHART_SETTINGS_KEY, chartSettingsOf, useChartSettingsStore, type ChartSettings } from './chartSettingsStore';
import { useEventStore, type EventSettings } from './eventStore';
import {
  GENERAL_SETTINGS_KEY,
  generalSettingsOf,
  useGeneralSettingsStore,
  type GeneralSettings,
  type PhaseRange,
} from './generalSettingsStore';
import { hasSavedEntry } from './persistedStorage';

const EVENT_SETTINGS_KEY = 'brimvale-event-settings';

const startedFresh = {
  general: !hasSavedEntry(GENERAL_SETTINGS_KEY),
  chart: !hasSavedEntry(CHART_SETTINGS_KEY) && !hasSavedEntry(BACKGROUND_CURVE_KEY),
  event: !hasSavedEntry(EVENT_SETTINGS_KEY),
};
let reconciledWithRow = !(startedFresh.general || startedFresh.chart || startedFresh.event);

/** True until a store that started without a saved entry has met the database row. */
export function writesHeldBack(): boolean {
  return !reconciledWithRow;
}

export interface ChartSettingsObject extends ChartSettings {
  bgIsVisible: boolean;
  bgOpacity: number;
  bgSeries: BackgroundSwitches;
}

/** The chart-settings object of the row and the cloud: chart store plus the background switches. */
export function chartSettingsObject(): ChartSettingsObject {
  const background = useBackgroundCurveStore.getState();
  return {
    ...chartSettingsOf(useChartSettingsStore.getState()),
    bgIsVisible: background.isVisible,
    bgOpacity: background.opacity,
    bgSeries: background.series,
  };
}

export function eventSettingsObject(): EventSettings {
  return useEventStore.getState().settings;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function applyChartSettings(value: unknown): void {
  if (!isObject(value)) return;
  const chart = useChartSettingsStore.getState();
  if (isObject(value.timeAxis)) chart.setTimeAxis(value.timeAxis);
  if (isObject(value.measurementAxis)) chart.setMeasurementAxis(value.measurementAxis);
  if (isObject(value.rorAxis)) chart.setRorAxis(value.rorAxis);
  if (isObject(value.appearance)) chart.setAppearance(value.appearance);
  if (isObject(value.colors)) {
    for (const [key, color] of Object.entries(value.colors)) {
      if (typeof color === 'string') chart.setColor(key as keyof ChartSettings['colors'], color);
    }
  }
  const background = useBackgroundCurveStore.getState();
  if (typeof value.bgOpacity === 'number') background.setOpacity(value.bgOpacity);
  if (typeof value.bgIsVisible === 'boolean' && value.bgIsVisible !== background.isVisible) background.toggleVisibility();
  if (isObject(value.bgSeries)) {
    for (const [key, on] of Object.entries(value.bgSeries)) {
      if (typeof on === 'boolean') background.setSeries(key as keyof BackgroundSwitches, on);
    }
  }
}

export function applyEventSettings(value: unknown): void {
  if (!isObject(value)) return;
  const { autoDetect, ...rest } = value;
  const events = useEventStore.getState();
  if (isObject(autoDetect)) events.updateAutoDetect(autoDetect);
  if (Object.keys(rest).length > 0) events.updateSettings(rest as Partial<EventSettings>);
}

/** A stored instant; the database engine's own "date time" form counts as UTC. */
export function instantOf(text: unknown): number {
  if (typeof text !== 'string') return Number.NaN;
  const iso = /^\d{4}-\d{2}-\d{2} /.test(text) ? `${text.replace(' ', 'T')}Z` : text;
  return Date.parse(iso);
}

// Columns in the order of the statement's parameters ?1 … ?33.
const SETTING_COLUMNS: Array<[keyof GeneralSettings | 'chartSettings' | 'eventSettings' | 'updatedAt', string]> = [
  ['themeMode', 'theme_mode'],
  ['ignoreErrors', 'ignore_errors'],
  ['autoSaveSession', 'auto_save_session'],
  ['offsetTracking', 'offset_tracking'],
  ['resetSetpointsOnLoad', 'reset_setpoints_on_load'],
  ['startDelayEnabled', 'start_delay_enabled'],
  ['startDelaySeconds', 'start_delay_seconds'],
  ['defaultPlaybackMode', 'default_playback_mode'],
  ['resetSetpointsOnComplete', 'reset_setpoints_on_complete'],
  ['showProfilePreviewOnLoad', 'show_profile_preview_on_load'],
  ['softwareBeanRor', 'software_bean_ror'],
  ['airRorEnabled', 'air_ror_enabled'],
  ['rorPeriod', 'ror_period'],
  ['duplicateInterpolation', 'duplicate_interpolation'],
  ['spikeFilterLevel', 'spike_filter_level'],
  ['baseSmoothWindow', 'base_smooth_window'],
  ['chargeDetectionEnabled', 'charge_detection_enabled'],
  ['chargeDetectionTempDrop', 'charge_detection_temp_drop'],
  ['chargeDetectionTimeout', 'charge_detection_timeout'],
  ['dischargeDetectionEnabled', 'discharge_detection_enabled'],
  ['dischargeDetectionCountdown', 'discharge_detection_countdown'],
  ['dryingPhase', 'drying_phase'],
  ['maillardPhase', 'maillard_phase'],
  ['developmentPhase', 'development_phase'],
  ['temperatureUnit', 'temperature_unit'],
  ['weightUnit', 'weight_unit'],
  ['liveHandoffEnabled', 'live_handoff_enabled'],
  ['autoSyncEnabled', 'auto_sync_enabled'],
  ['autoExportAlog', 'auto_export_alog'],
  ['exportDir', 'export_dir'],
  ['chartSettings', 'chart_settings'],
  ['eventSettings', 'event_settings'],
  ['updatedAt', 'updated_at'],
];

export const SAVE_SETTINGS_SQL =
  `INSERT INTO general_settings (id, ${SETTING_COLUMNS.map(([, column]) => column).join(', ')}) ` +
  `VALUES ('local', ${SETTING_COLUMNS.map((_, i) => `?${i + 1}`).join(', ')}) ` +
  `ON CONFLICT(id) DO UPDATE SET ${SETTING_COLUMNS.map(([, column], i) => `${column}=?${i + 1}`).join(', ')}`;

const BOOLEAN_SETTINGS = new Set<string>(
  Object.entries(useGeneralSettingsStore.getInitialState())
    .filter(([, value]) => typeof value === 'boolean')
    .map(([key]) => key),
);
const PHASE_SETTINGS = ['dryingPhase', 'maillardPhase', 'developmentPhase'] as const;

/** Every setting of the row by column name (not `updated_at`), booleans and objects as they are. */
export function settingsByColumn(): Record<string, unknown> {
  const settings = generalSettingsOf(useGeneralSettingsStore.getState());
  const values: Record<string, unknown> = {
    ...settings,
    chartSettings: chartSettingsObject(),
    eventSettings: eventSettingsObject(),
  };
  return Object.fromEntries(
    SETTING_COLUMNS.filter(([key]) => key !== 'updatedAt').map(([key, column]) => [column, values[key]]),
  );
}

function rowParams(): Array<string | number | boolean | null> {
  const byColumn: Record<string, unknown> = { ...settingsByColumn(), updated_at: useGeneralSettingsStore.getState().updatedAt };
  return SETTING_COLUMNS.map(([, column]) => {
    const value = byColumn[column];
    if (typeof value === 'boolean') return value ? 1 : 0;
    if (typeof value === 'object' && value !== null) return JSON.stringify(value);
    return (value ?? null) as string | number | null;
  });
}

async function writeRow(): Promise<void> {
  try {
    await dbExecute(SAVE_SETTINGS_SQL, rowParams());
  } catch (error) {
    console.warn('[settings-sync] SQLite save failed:', failureText(error));
  }
}

/** Writes the whole general, chart and event settings into the row 'local'. */
export async function saveSettingsToDb(): Promise<void> {
  if (!isInShell() || writesHeldBack()) return;
  await writeRow();
}

export interface StoredSettings {
  /** Only the fields whose stored value has the setting's type; the others keep the store's value. */
  general: Partial<GeneralSettings> & { updatedAt?: string };
  chartSettings: unknown;
  eventSettings: unknown;
}

function settingsObjectOf(value: unknown): unknown {
  if (typeof value === 'string' && value.trim() === '') return undefined;
  try {
    return parseJsonValue(value);
  } catch {
    return undefined;
  }
}

const INITIAL_SETTINGS: Record<string, unknown> = { ...useGeneralSettingsStore.getInitialState() };

function phaseOf(value: unknown): PhaseRange | undefined {
  const phase = settingsObjectOf(value);
  if (!isObject(phase)) return undefined;
  const { min, max, color } = phase;
  return Number.isFinite(min) && Number.isFinite(max) && typeof color === 'string' ? (phase as unknown as PhaseRange) : undefined;
}

/** The stored value as the setting's type, or undefined when it has another type (null included). */
function settingOf(key: string, value: unknown): unknown {
  // A row from before the switch existed has none: synchronisation stays on.
  if (key === 'autoSyncEnabled' && value == null) return true;
  if (BOOLEAN_SETTINGS.has(key)) return value === true || value === 1 ? true : value === false || value === 0 ? false : undefined;
  if ((PHASE_SETTINGS as readonly string[]).includes(key)) return phaseOf(value);
  if (key === 'updatedAt') return typeof value === 'string' ? value : undefined;
  const expected = typeof INITIAL_SETTINGS[key];
  if (typeof value !== expected) return undefined;
  return expected === 'number' && !Number.isFinite(value) ? undefined : value;
}

/**
 * A stored copy as settings: the local row (flags as 1/0, objects as JSON
 * text) or the cloud row (flags and objects as they are). Each field is
 * checked against its setting's type; a missing, null or mistyped one is left
 * out, so the store keeps its own value and the next save stays whole.
 */
export function settingsFromRow(row: Record<string, unknown>): StoredSettings {
  const general: Record<string, unknown> = {};
  for (const [key, column] of SETTING_COLUMNS) {
    if (key === 'chartSettings' || key === 'eventSettings') continue;
    const value = settingOf(key, row[column]);
    if (value !== undefined) general[key] = value;
  }
  general.replayEnabled = false;
  return {
    general: general as StoredSettings['general'],
    chartSettings: settingsObjectOf(row.chart_settings),
    eventSettings: settingsObjectOf(row.event_settings),
  };
}

/** Once at start: reconciles the row 'local' with the stores. */
export async function loadSettingsAtStart(): Promise<void> {
  if (!isInShell()) return;
  let rows: Record<string, unknown>[];
  try {
    rows = await dbQuery("SELECT * FROM general_settings WHERE id = 'local' LIMIT 1");
  } catch (error) {
    // A row that could not be read may still hold the operator's choices:
    // nothing goes over it, and defaults stay held back.
    console.warn('[settings-sync] SQLite load failed:', failureText(error));
    return;
  }
  try {
    if (rows.length === 0) {
      await writeRow();
      return;
    }
    const stored = settingsFromRow(rows[0]);
    const rowTime = instantOf(stored.general.updatedAt);
    const storeTime = instantOf(useGeneralSettingsStore.getState().updatedAt);
    const rowNewer = rowTime > storeTime;
    if (rowNewer || startedFresh.general) useGeneralSettingsStore.setState(stored.general);
    if (rowNewer || startedFresh.chart) applyChartSettings(stored.chartSettings);
    if (rowNewer || startedFresh.event) applyEventSettings(stored.eventSettings);
    if (!startedFresh.general && storeTime > rowTime) await writeRow();
  } finally {
    reconciledWithRow = true;
  }
}
