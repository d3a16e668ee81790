import { useState, type ReactNode } from 'react';
import { cn } from '../controls/cn';
import { useTranslation } from 'react-i18next';
import type { ProfileEvents } from '../model/profileRecord';
import { buttonClass, inputClass } from './formStyles';
import { addCrack, addNote, addPhase, nextCrackType, removeById, removeCrack } from './profileEditing';
import { formatRoundedClock } from '../model/timeText';
import { parseClock } from './profileTimes';
import { newId } from './profileOperations';
import { defaultPhaseKey } from './phaseNames';

interface EventsTabProps {
  events: ProfileEvents;
  totalTime: number;
  onChange: (events: ProfileEvents) => void;
  onTotalTime: (seconds: number) => void;
}

function Section({ title, colour, children }: { title: string; colour: string; children: ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <div className="rounded-lg border border-border">
      <button type="button" className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="h-2.5 w-2.5 rounded-full" style={{ background: colour }} />
        {title}
      </button>
      {open && <div className="border-t border-border px-3 py-2 text-sm">{children}</div>}
    </div>
  );
}

export function EventsTab({ events, totalTime, onChange, onTotalTime }: EventsTabProps) {
  const { t } = useTranslation();
  const [crackTime, setCrackTime] = useState('');
  const [noteTime, setNoteTime] = useState('');
  const [noteText, setNoteText] = useState('');
  const [phaseName, setPhaseName] = useState('');
  const [phaseStart, setPhaseStart] = useState('');
  const [phaseEnd, setPhaseEnd] = useState('');
  const [endTime, setEndTime] = useState('15:00');
  const crackType = nextCrackType(events.cracks);
  const crackName = (type: string) => (type === 'first_crack' ? t('profile:events.firstCrack') : t('profile:events.secondCrack'));

  const addCrackNow = () => {
    const seconds = parseClock(crackTime);
    if (seconds === undefined || !crackType) return;
    onChange(addCrack(events, crackType, seconds, newId()));
    setCrackTime('');
  };
  const addNoteNow = () => {
    const seconds = parseClock(noteTime);
    if (seconds === undefined || noteText.trim() === '') return;
    onChange(addNote(events, { id: newId(), time: seconds, text: noteText.trim() }));
    setNoteTime('');
    setNoteText('');
  };
  const addPhaseNow = () => {
    const start = parseClock(phaseStart);
    const end = parseClock(phaseEnd);
    if (phaseName.trim() === '' || start === undefined || end === undefined) return;
    onChange(addPhase(events, { id: newId(), name: phaseName.trim(), startTime: start, endTime: end }));
    setPhaseName('');
    setPhaseStart('');
    setPhaseEnd('');
  };
  const setEnd = () => {
    const seconds = parseClock(endTime);
    if (seconds === undefined) return;
    onTotalTime(seconds);
    setEndTime('');
  };
  const remove = (label: string, onClick: () => void) => (
    <button type="button" className={buttonClass.ghost} aria-label={`${t('common:delete')} ${label}`} title={t('common:delete')} onClick={onClick}>
      {'✕'}
    </button>
  );
  const timeField = (value: string, set: (text: string) => void, onEnter?: () => void, label = t('profile:setpointTable.time')) => (
    <input className={cn(inputClass, 'w-24')} aria-label={label} placeholder={t('profile:events.timePlaceholder')} value={value} onChange={(event) => set(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && onEnter?.()} />
  );
  const cell = 'py-1 pr-2';

  return (
    <div className="flex flex-col gap-3">
      <Section title={t('profile:events.cracks')} colour="#f97316">
        <table className="w-full">
          <tbody>
            {events.cracks.map((crack) => (
              <tr key={crack.id}>
                <td className={cell}>{formatRoundedClock(crack.time)}</td>
                <td className={cell}>{crackName(crack.type)}</td>
                <td className="w-8">{remove(crackName(crack.type), () => onChange(removeCrack(events, crack.type)))}</td>
              </tr>
            ))}
          </tbody>
        </table>
        {crackType && (
          <div className="mt-2 flex items-center gap-2">
            {timeField(crackTime, setCrackTime, addCrackNow, crackName(crackType))}
            <span className="text-text-secondary">{crackName(crackType)}</span>
            <button type="button" className={buttonClass.primary} onClick={addCrackNow}>
              {t('profile:events.addCrack')}
            </button>
          </div>
        )}
      </Section>
      <Section title={t('profile:events.notes')} colour="#a855f7">
        <table className="w-full">
          <tbody>
            {events.notes.map((note) => (
              <tr key={note.id}>
                <td className={`${cell} w-16`}>{formatRoundedClock(note.time)}</td>
                <td className={`${cell} break-all`}>{note.text}</td>
                <td className="w-8">{remove(note.text, () => onChange(removeById(events, 'notes', note.id)))}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="mt-2 flex items-center gap-2">
          {timeField(noteTime, setNoteTime)}
          <input className={inputClass} placeholder={t('profile:events.notePlaceholder')} value={noteText} onChange={(event) => setNoteText(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && addNoteNow()} />
          <button type="button" className={cn(buttonClass.primary, 'shrink-0')} onClick={addNoteNow}>
            {t('profile:events.addNote')}
          </button>
        </div>
      </Section>
      <Section title={t('profile:events.phases')} colour="#22c55e">
        <table className="w-full">
          <tbody>
            {events.phases.map((phase) => {
              const key = defaultPhaseKey(phase);
              const name = key ? t(key) : phase.name;
              return (
                <tr key={phase.id}>
                  <td className={cell}>{name}</td>
                  <td className={cn(cell, 'pl-3')}>{formatRoundedClock(phase.startTime)}</td>
                  <td className={cn(cell, 'pl-3')}>{formatRoundedClock(phase.endTime)}</td>
                  <td className="w-8">{events.phases.length > 1 && remove(name, () => onChange(removeById(events, 'phases', phase.id)))}</td>
                </tr>
              );
            })}
          </tbody>
          {/* The new phase's fields stand in the columns they fill. */}
          <tfoot>
            <tr>
              <td className="pt-2 pr-2">
                <input className={inputClass} placeholder={t('profile:events.phaseNamePlaceholder')} value={phaseName} onChange={(event) => setPhaseName(event.target.value)} />
              </td>
              <td className="w-26 pt-2 pr-2">
                <input className={cn(inputClass, 'w-24')} placeholder={t('profile:events.startPlaceholder')} value={phaseStart} onChange={(event) => setPhaseStart(event.target.value)} />
              </td>
              <td className="w-26 pt-2 pr-2">
                <input className={cn(inputClass, 'w-24')} placeholder={t('profile:events.endPlaceholder')} value={phaseEnd} onChange={(event) => setPhaseEnd(event.target.value)} />
              </td>
              <td className="pt-2">
                <button type="button" className={cn(buttonClass.primary, 'shrink-0 whitespace-nowrap')} onClick={addPhaseNow}>
                  {t('profile:events.addPhase')}
                </button>
              </td>
            </tr>
          </tfoot>
        </table>
      </Section>
      <Section title={t('profile:events.endTime')} colour="#78716c">
        {totalTime > 0 && (
          <p className="mb-2">
            {`${formatRoundedClock(totalTime)} `}
            <span className="text-text-secondary">{t('profile:events.totalRoastDuration')}</span>
          </p>
        )}
        <div className="flex items-center gap-2">
          {timeField(endTime, setEndTime, setEnd, t('profile:events.totalRoastDuration'))}
          <span className="text-text-secondary">{t('profile:events.totalRoastDuration')}</span>
          <button type="button" className={buttonClass.primary} onClick={setEnd}>
            {t('profile:events.setEndTime')}
          </button>
        </div>
      </Section>
    </div>
  );
}
