import { useEffect, useRef, useState } from 'react';
import { cn } from '../controls/cn';
import { useTranslation } from 'react-i18next';
import { failureText } from '../bindings/failure';
import type { SetpointCurves } from '../model/interpolateSetpoint';
import type { ProfileEvents, ProfileRecord } from '../model/profileRecord';
import { useProfileStore } from '../stores/profileStore';
import { DetailsTab } from './DetailsTab';
import { EventsTab } from './EventsTab';
import { Modal } from '../controls/Modal';
import { buttonClass, inputClass } from './formStyles';
import { createProfileWithTriggers, updateProfile } from './profileOperations';
import { loadProfileForRoast } from './profileLoading';
import { RoastsTab } from './RoastsTab';
import { SetpointsTab } from './SetpointsTab';
import { TriggerPanel } from './TriggerPanel';
import { roasterOfProfile, useLocalRoasters } from './useLocalRoasters';

const TABS = ['details', 'setpoints', 'events', 'roasts'] as const;
type Tab = (typeof TABS)[number];
const FLASH_MS = 2000;

export function ProfileEditor({ profile }: { profile: ProfileRecord }) {
  const { t } = useTranslation();
  const roasters = useLocalRoasters();
  const setEditingProfile = useProfileStore((state) => state.setEditingProfile);
  const [working, setWorking] = useState(profile);
  const [setpoints, setSetpoints] = useState<SetpointCurves>(profile.setpoints);
  const [events, setEvents] = useState<ProfileEvents>(profile.events);
  const [tab, setTab] = useState<Tab>('details');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [saveAsName, setSaveAsName] = useState<string | null>(null);
  const [confirmLoad, setConfirmLoad] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const timers = useRef<Array<ReturnType<typeof setTimeout>>>([]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  useEffect(() => {
    if (!menuOpen) return;
    const close = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [menuOpen]);

  const flash = (set: (on: boolean) => void) => {
    set(true);
    timers.current.push(setTimeout(() => set(false), FLASH_MS));
  };
  const save = async (): Promise<boolean> => {
    if (saving) return false;
    if (working.name.trim() === '') {
      setError(t('profile:editor.nameRequired'));
      return false;
    }
    setError(null);
    setSaving(true);
    try {
      await updateProfile({ ...working, setpoints, events });
      flash(setSaved);
      return true;
    } catch (caught) {
      setError(failureText(caught));
      return false;
    } finally {
      setSaving(false);
    }
  };
  const saveAs = async (name: string) => {
    setSaveAsName(null);
    setError(null);
    try {
      const { id: _id, createdAt: _created, updatedAt: _updated, ...fields } = working;
      const copy = await createProfileWithTriggers({ ...fields, name: name.trim(), setpoints, events }, profile.id);
      setEditingProfile(copy);
    } catch (caught) {
      setError(failureText(caught));
    }
  };
  const load = async () => {
    setConfirmLoad(false);
    setError(null);
    try {
      await loadProfileForRoast(working, setpoints, events);
      flash(setLoaded);
      window.dispatchEvent(new CustomEvent('app:navigate', { detail: 'roasting' }));
    } catch (caught) {
      setError(failureText(caught));
    }
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <header className="flex items-center gap-3 border-b border-border px-6 py-3">
        <button type="button" className={buttonClass.ghost} onClick={() => setEditingProfile(null)}>
          {t('profile:editor.back')}
        </button>
        <h1 className="min-w-0 flex-1 truncate text-lg font-semibold">{working.name}</h1>
        <button type="button" className={buttonClass.secondary} title={t('profile:editor.loadTooltip')} onClick={() => setConfirmLoad(true)}>
          {loaded ? t('profile:editor.loadApplied') : t('profile:editor.load')}
        </button>
        <div ref={menu} className="relative flex">
          <button type="button" className={cn(buttonClass.primary, 'rounded-r-none')} disabled={saving} onClick={() => void save()}>
            {saving ? t('profile:editor.saving') : saved ? t('common:saved') : t('common:save')}
          </button>
          <button type="button" className={cn(buttonClass.primary, 'rounded-l-none border-l border-white/30 px-2')} aria-label={t('profile:editor.saveMenu')} title={t('profile:editor.saveMenu')} onClick={() => setMenuOpen(!menuOpen)}>
            {'▾'}
          </button>
          {menuOpen && (
            <div role="menu" className="absolute top-full right-0 z-30 mt-1 min-w-40 rounded-lg border border-border bg-surface py-1 shadow-lg">
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1.5 text-left text-sm hover:bg-surface-hover"
                onClick={async () => {
                  setMenuOpen(false);
                  if (await save()) setEditingProfile(null);
                }}
              >
                {t('profile:editor.saveAndClose')}
              </button>
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1.5 text-left text-sm hover:bg-surface-hover"
                onClick={() => {
                  setMenuOpen(false);
                  setSaveAsName(`${working.name}_copy`);
                }}
              >
                {t('profile:editor.saveAs')}
              </button>
            </div>
          )}
        </div>
      </header>
      {error && <p className="border-b border-border bg-status-error/10 px-6 py-2 text-sm text-status-error">{error}</p>}
      <div className="flex min-h-0 flex-1 flex-col xl:flex-row">
        <section className="min-w-0 flex-1 p-6">
          <div role="tablist" className="mb-4 flex gap-1 border-b border-border">
            {TABS.map((name) => (
              <button
                key={name}
                type="button"
                role="tab"
                aria-selected={tab === name}
                className={`-mb-px border-b-2 px-3 py-2 text-sm ${tab === name ? 'border-accent text-text-primary' : 'border-transparent text-text-secondary hover:text-text-primary'}`}
                onClick={() => setTab(name)}
              >
                {t(`profile:editor.tabs.${name}`)}
              </button>
            ))}
          </div>
          {tab === 'details' && <DetailsTab profile={working} roasters={roasters} onChange={(patch) => setWorking((current) => ({ ...current, ...patch }))} />}
          {tab === 'setpoints' && <SetpointsTab roaster={roasterOfProfile(roasters, working.roasterId)} setpoints={setpoints} onChange={setSetpoints} />}
          {tab === 'events' && <EventsTab events={events} totalTime={working.totalTime} onChange={setEvents} onTotalTime={(totalTime) => setWorking((current) => ({ ...current, totalTime }))} />}
          {tab === 'roasts' && <RoastsTab profileId={profile.id} />}
        </section>
        <aside className="border-border p-6 xl:w-[480px] xl:border-l">
          <TriggerPanel profile={working} roasters={roasters} />
        </aside>
      </div>
      {saveAsName !== null && (
        <Modal
          title={t('profile:editor.saveAsTitle')}
          onClose={() => setSaveAsName(null)}
          actions={
            <>
              <button type="button" className={buttonClass.secondary} onClick={() => setSaveAsName(null)}>
                {t('common:cancel')}
              </button>
              <button type="button" className={buttonClass.primary} disabled={saveAsName.trim() === ''} onClick={() => void saveAs(saveAsName)}>
                {t('common:confirm')}
              </button>
            </>
          }
        >
          <label className="flex flex-col gap-1">
            {t('profile:editor.saveAsLabel')}
            <input
              className={inputClass}
              value={saveAsName}
              autoFocus
              onChange={(event) => setSaveAsName(event.target.value)}
              onKeyDown={(event) => event.key === 'Enter' && saveAsName.trim() !== '' && void saveAs(saveAsName)}
            />
          </label>
        </Modal>
      )}
      {confirmLoad && (
        <Modal
          title={t('profile:editor.loadConfirmTitle')}
          onClose={() => setConfirmLoad(false)}
          actions={
            <>
              <button type="button" className={buttonClass.secondary} onClick={() => setConfirmLoad(false)}>
                {t('common:cancel')}
              </button>
              <button type="button" className={buttonClass.primary} onClick={() => void load()}>
                {t('common:confirm')}
              </button>
            </>
          }
        >
          <p className="whitespace-pre-line">{t('profile:editor.loadConfirmMessage', { name: working.name })}</p>
        </Modal>
      )}
    </div>
  );
}
