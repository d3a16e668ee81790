// 18 px outline icons of the settings sections.
import type { SettingsSectionId } from './settingsSection';

const paths: Record<SettingsSectionId, string> = {
  general: 'M4 6h16M4 12h16M4 18h16M8 4v4M16 10v4M10 16v4',
  roasting: 'M12 21c-3.9 0-7-2.9-7-6.6 0-2.6 1.5-4.6 3-6.1.4 1.5 1.2 2.6 2.3 3.2C10.2 8 11.6 5 14 3c.3 2.6 1.6 4.3 3 5.9 1.2 1.4 2 3 2 5.2 0 3.9-3.1 6.9-7 6.9Z',
  automation: 'M13 3 5 14h6l-1 7 8-11h-6l1-7Z',
  chart: 'M4 20V4M4 20h16M8 16l3-5 3 3 5-8',
  connections: 'M9 15 15 9M10.5 6.5l1.8-1.8a4 4 0 0 1 5.7 5.7l-1.8 1.8M13.5 17.5l-1.8 1.8a4 4 0 0 1-5.7-5.7l1.8-1.8',
  advanced: 'M9 3h6M10 3v6l-5 9a2 2 0 0 0 1.7 3h10.6a2 2 0 0 0 1.7-3l-5-9V3M7.5 14h9',
  export: 'M12 4v11M8 11l4 4 4-4M5 20h14',
  account: 'M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8ZM4 20a8 8 0 0 1 16 0',
  developer: 'M8 8l-4 4 4 4M16 8l4 4-4 4M13.5 5l-3 14',
};

export function SectionIcon({ section }: { section: SettingsSectionId }) {
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d={paths[section]} />
    </svg>
  );
}
