// Floors of the interface, ground first. A file may import its own folder and
// the floors below; on one floor a folder may import only those listed after it.
// A file outside every floor fails too, so a new folder has to be placed here.
const floors = [
  ['bridge.ts', 'browserDialogs.ts', 'splash.ts', 'i18n/'],
  ['bindings/', 'cloudClient/'],
  // records and pure logic that several features share: no React, no store
  ['model/'],
  ['stores/'],
  // engines without screens
  ['connection/', 'cloud/', 'automation/'],
  // screens by feature, then the controls they share
  ['settings/', 'roasting/', 'profiles/', 'batch/', 'handoff/', 'roasters/', 'account/', 'controls/'],
  ['main.tsx', 'App.tsx', 'views.tsx', 'app/'],
];

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const pathOf = (entry) => `^src/${escape(entry)}${entry.endsWith('/') ? '' : '$'}`;
const anyOf = (entries) => entries.map(pathOf).join('|');
const tests = '\\.test\\.tsx?$|^src/componentTestSetup\\.ts$';

const floorRules = floors.flatMap((floor, level) =>
  floor.map((entry, position) => {
    const above = [...floors.slice(level + 1).flat(), ...floor.slice(0, position)];
    return {
      name: `floor:${entry}`,
      comment: `${entry} may import only its own folder, the floors below, and what follows it on its floor`,
      severity: 'error',
      from: { path: pathOf(entry), pathNot: tests },
      to: { path: above.length > 0 ? anyOf(above) : '^$' },
    };
  }),
);

export default {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'Files that import each other round a circle cannot be read or changed one at a time.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'no-floor',
      comment: 'Every file of src/ sits on a declared floor.',
      severity: 'error',
      from: { path: '^src/', pathNot: `${anyOf(floors.flat())}|${tests}|^src/styles\\.css$` },
      to: {},
    },
    ...floorRules,
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)node_modules/' },
    // Type-only imports tie folders together as much as any other.
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
  },
};
