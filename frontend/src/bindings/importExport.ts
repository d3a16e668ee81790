import { invoke } from '../bridge';
import type { ControlEvent } from './replay';

// The file import and export records keep their snake-case keys.
export interface CurvePoint {
  timestamp: number;
  bt: number;
  et: number;
  extra_channels: Record<string, number>;
}
export interface Phases {
  drying_time: number;
  drying_pct: number;
  drying_temp_rise: number;
  maillard_time: number;
  maillard_pct: number;
  maillard_temp_rise: number;
  development_time: number;
  development_pct: number;
  development_temp_rise: number;
}
export interface ImportResult {
  success: boolean;
  name: string;
  curve_points: CurvePoint[];
  point_count: number;
  first_crack_time: number | null;
  drop_time: number | null;
  turning_point_time: number | null;
  dry_end_time: number | null;
  charge_bt: number | null;
  charge_et: number | null;
  tp_bt: number | null;
  dry_end_bt: number | null;
  fc_bt: number | null;
  drop_bt: number | null;
  phases: Phases | null;
  control_events: ControlEvent[];
  total_roast_time: number | null;
  weight: number | null;
  roaster_name: string | null;
  sampling_interval: number | null;
}
export interface ExportAlogResult {
  success: boolean;
  path: string;
  file_size: number;
}

export const importArtisan = (path: string) => invoke<ImportResult>('import_artisan', { request: { path } });

/** Writes an .alog file; the payload travels as JSON text indented by two spaces. */
export const exportAlog = (payload: unknown, path: string) =>
  invoke<ExportAlogResult>('export_alog', { request: { payload: JSON.stringify(payload, null, 2), path } });
