// A row of buttons of which one is pressed: the period of a chart, the grouping of a list.
export function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
  name,
}: {
  label: string;
  options: readonly T[];
  value: T;
  onChange: (value: T) => void;
  name: (value: T) => string;
}) {
  return (
    // biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take
    <div
      role="group"
      aria-label={label}
      className="flex flex-wrap gap-1 rounded-lg border border-zinc-300 p-0.5 dark:border-zinc-700"
    >
      {options.map((option) => (
        <button
          key={option}
          type="button"
          aria-pressed={option === value}
          onClick={() => onChange(option)}
          className={`rounded-md px-3 py-1 text-sm font-semibold ${option === value ? "bg-amber-500 text-zinc-950" : "hover:bg-zinc-100 dark:hover:bg-zinc-800"}`}
        >
          {name(option)}
        </button>
      ))}
    </div>
  );
}
