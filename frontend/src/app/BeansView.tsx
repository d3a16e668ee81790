// A static preview of the beans view; its texts are fixed English.
const TEXT = {
  title: 'Beans',
  add: '+ Add Bean',
  columns: ['Name', 'Origin', 'Process', 'Variety', 'Moisture'],
};

const SAMPLE_BEANS = [
  { name: 'Ethiopia Yirgacheffe Kochere', origin: 'Ethiopia', process: 'washed', variety: 'Heirloom', moisture: 10.5 },
  { name: 'Colombia Huila Supremo', origin: 'Colombia', process: 'washed', variety: 'Caturra', moisture: 11 },
] as const;

export function BeansView() {
  return (
    <div className="flex flex-col gap-4 p-6">
      <div className="flex items-center justify-between">
        <h1 className="text-xl font-semibold">{TEXT.title}</h1>
        <button type="button" className="rounded-lg bg-accent px-3 py-1.5 text-sm text-white hover:bg-accent-hover">
          {TEXT.add}
        </button>
      </div>
      <table className="w-full overflow-hidden rounded-lg border border-border bg-surface text-left text-sm">
        <thead className="text-text-secondary">
          <tr>
            {TEXT.columns.map((column) => (
              <th key={column} className="border-b border-border px-4 py-2 font-medium">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {SAMPLE_BEANS.map((bean) => (
            <tr key={bean.name} className="border-b border-border last:border-0">
              <td className="px-4 py-2">{bean.name}</td>
              <td className="px-4 py-2">{bean.origin}</td>
              <td className="px-4 py-2">
                <span className="rounded bg-surface-hover px-2 py-0.5 text-xs">{bean.process}</span>
              </td>
              <td className="px-4 py-2">{bean.variety ?? '-'}</td>
              <td className="px-4 py-2">{bean.moisture === undefined ? '-' : `${bean.moisture}%`}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
