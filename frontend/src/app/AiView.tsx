// A static preview of the recommendation view; its texts are fixed English.
const TEXT = {
  title: 'AI Assistant',
  modelBadge: 'Model: Not loaded',
  cardTitle: 'AI Profile Recommendation',
  cardText: 'Select a bean and roaster to get AI-powered roasting profile recommendations.',
  bean: 'Bean',
  selectBean: 'Select bean...',
  roastLevel: 'Target Roast Level',
  levels: ['Light', 'Medium Light', 'Medium', 'Medium Dark', 'Dark'],
  recommend: 'Get AI Recommendation',
  note: 'ONNX Runtime model will be loaded when available.',
  modelFile: 'AI features require the roast-recommend model file.',
};

export function AiView() {
  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex items-center gap-3">
        <h1 className="text-xl font-semibold">{TEXT.title}</h1>
        <span className="rounded-full bg-surface-hover px-2 py-0.5 text-xs text-text-secondary">{TEXT.modelBadge}</span>
      </div>
      <section className="flex max-w-xl flex-col gap-4 rounded-xl border border-border bg-surface p-6">
        <h2 className="font-semibold">{TEXT.cardTitle}</h2>
        <p className="text-sm text-text-secondary">{TEXT.cardText}</p>
        <label className="flex flex-col gap-1 text-sm text-text-secondary">
          {TEXT.bean}
          <select className="rounded-lg border border-border bg-input-bg px-3 py-2 text-text-primary">
            <option>{TEXT.selectBean}</option>
          </select>
        </label>
        <label className="flex flex-col gap-1 text-sm text-text-secondary">
          {TEXT.roastLevel}
          <select defaultValue="Medium" className="rounded-lg border border-border bg-input-bg px-3 py-2 text-text-primary">
            {TEXT.levels.map((level) => (
              <option key={level}>{level}</option>
            ))}
          </select>
        </label>
        <button type="button" disabled className="rounded-lg bg-accent px-4 py-2 text-sm text-white opacity-50">
          {TEXT.recommend}
        </button>
      </section>
      <p className="text-xs text-text-muted">
        {TEXT.note}
        <br />
        {TEXT.modelFile}
      </p>
    </div>
  );
}
