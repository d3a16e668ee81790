// 20 px outline icons drawn on a 24-unit grid with 1.5-unit strokes.
const common = {
  width: 20,
  height: 20,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.5,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
  'aria-hidden': true,
} as const;

export function FlameIcon() {
  return (
    <svg {...common}>
      <path d="M12 21c-3.9 0-7-2.9-7-6.6 0-2.6 1.5-4.6 3-6.1.4 1.5 1.2 2.6 2.3 3.2C10.2 8 11.6 5 14 3c.3 2.6 1.6 4.3 3 5.9 1.2 1.4 2 3 2 5.2 0 3.9-3.1 6.9-7 6.9Z" />
      <path d="M12 21c-1.7 0-3-1.3-3-3 0-1.6 1.1-2.7 2.2-3.6.2 1 .8 1.6 1.6 1.9.1-1.3.8-2.4 1.7-3.1.5 1.4 1.5 2.4 1.5 4 0 2.1-1.8 3.8-4 3.8Z" />
    </svg>
  );
}

export function ClipboardListIcon() {
  return (
    <svg {...common}>
      <path d="M9 4.5H7.5A2.25 2.25 0 0 0 5.25 6.75v12A2.25 2.25 0 0 0 7.5 21h9a2.25 2.25 0 0 0 2.25-2.25v-12A2.25 2.25 0 0 0 16.5 4.5H15" />
      <rect x="9" y="3" width="6" height="3" rx="1" />
      <path d="M9 11h6M9 14.5h6M9 18h3.5" />
    </svg>
  );
}

export function BarChartIcon() {
  return (
    <svg {...common}>
      <path d="M3.75 20.25h16.5" />
      <rect x="5.25" y="12" width="3" height="6" rx=".75" />
      <rect x="10.5" y="7.5" width="3" height="10.5" rx=".75" />
      <rect x="15.75" y="3.75" width="3" height="14.25" rx=".75" />
    </svg>
  );
}

export function CogIcon() {
  return (
    <svg {...common}>
      <path d="M10.3 3.9a1.7 1.7 0 0 1 3.4 0l.2.9a1.7 1.7 0 0 0 2.5 1l.8-.4a1.7 1.7 0 0 1 2.4 2.4l-.4.8a1.7 1.7 0 0 0 1 2.5l.9.2a1.7 1.7 0 0 1 0 3.4l-.9.2a1.7 1.7 0 0 0-1 2.5l.4.8a1.7 1.7 0 0 1-2.4 2.4l-.8-.4a1.7 1.7 0 0 0-2.5 1l-.2.9a1.7 1.7 0 0 1-3.4 0l-.2-.9a1.7 1.7 0 0 0-2.5-1l-.8.4a1.7 1.7 0 0 1-2.4-2.4l.4-.8a1.7 1.7 0 0 0-1-2.5l-.9-.2a1.7 1.7 0 0 1 0-3.4l.9-.2a1.7 1.7 0 0 0 1-2.5l-.4-.8a1.7 1.7 0 0 1 2.4-2.4l.8.4a1.7 1.7 0 0 0 2.5-1Z" />
      <circle cx="12" cy="12" r="3" />
    </svg>
  );
}

/** The product mark, drawn as on the splash. */
export function ProductMark({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 160 160" aria-hidden="true">
      <path
        d="M52 124V36h34c24 0 24 42 0 42H52h40c26 0 26 46 0 46H52"
        fill="none"
        stroke="currentColor"
        strokeWidth="12"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
