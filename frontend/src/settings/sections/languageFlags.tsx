// Round flag marks of the interface languages, drawn small and simple.
import type { LanguageCode } from '../../i18n';

export function LanguageFlag({ code }: { code: LanguageCode }) {
  return (
    <svg width={20} height={20} viewBox="0 0 20 20" aria-hidden className="shrink-0 rounded-full">
      <clipPath id={`flag-${code}`}>
        <circle cx="10" cy="10" r="10" />
      </clipPath>
      <g clipPath={`url(#flag-${code})`}>
        {code === 'en' && (
          <>
            <rect width="20" height="20" fill="#fff" />
            {[0, 2, 4, 6, 8, 10, 12].map((stripe) => (
              <rect key={stripe} y={(stripe * 20) / 13} width="20" height={20 / 13} fill="#b22234" />
            ))}
            <rect width="9" height={(7 * 20) / 13} fill="#3c3b6e" />
            <path d="M2.5 2.5h.01M5 2.5h.01M7.5 2.5h.01M3.75 4.5h.01M6.25 4.5h.01M2.5 6.5h.01M5 6.5h.01M7.5 6.5h.01" stroke="#fff" strokeWidth="1" strokeLinecap="round" />
          </>
        )}
        {code === 'ko' && (
          <>
            <rect width="20" height="20" fill="#fff" />
            <path d="M5 10a5 5 0 0 1 10 0z" fill="#cd2e3a" />
            <path d="M5 10a5 5 0 0 0 10 0z" fill="#0047a0" />
          </>
        )}
        {code === 'ja' && (
          <>
            <rect width="20" height="20" fill="#fff" />
            <circle cx="10" cy="10" r="5" fill="#bc002d" />
          </>
        )}
        {code === 'zh' && (
          <>
            <rect width="20" height="20" fill="#de2910" />
            <path d="M6 3.5l1.2 3.6H11L8 9.3l1.1 3.6L6 10.7 2.9 12.9 4 9.3 1 7.1h3.8z" fill="#ffde00" />
          </>
        )}
      </g>
      <circle cx="10" cy="10" r="9.5" fill="none" stroke="currentColor" strokeOpacity="0.2" />
    </svg>
  );
}
