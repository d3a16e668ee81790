import { defaultProfileEvents, type ProfileEvents } from '../model/profileRecord';

type Phase = ProfileEvents['phases'][number];

const DEFAULT_PHASES = defaultProfileEvents().phases;

/**
 * The translation key for a phase that still carries its default id and
 * name: those names are stored in English, but the operator reads them in
 * the interface's language. A phase the operator named keeps its own name.
 */
export function defaultPhaseKey(phase: Phase): string | null {
  const preset = DEFAULT_PHASES.find((candidate) => candidate.id === phase.id);
  return preset && preset.name === phase.name ? `settings:general.phases.${phase.id}` : null;
}
