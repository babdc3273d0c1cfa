import type { ReactNode } from "react";
import { Card, ErrorText, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

export function Section({
  id,
  title,
  description,
  children,
}: {
  id: string;
  title: string;
  description?: string;
  children: ReactNode;
}) {
  return (
    <Card className="scroll-mt-20">
      <h2 id={`section-${id}`} className="text-lg font-bold">
        {title}
      </h2>
      {description ? <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{description}</p> : null}
      <div className="mt-4 flex flex-col gap-4">{children}</div>
    </Card>
  );
}

export function Loading<T>({
  query,
  children,
}: {
  query: { isPending: boolean; isError: boolean; data: T | undefined; refetch: () => unknown };
  children: (data: T) => ReactNode;
}) {
  if (query.isPending) return <Spinner label={m.loading()} />;
  if (query.isError || query.data === undefined) {
    return (
      <div className="flex items-center gap-3">
        <ErrorText>{m.settings_load_failed()}</ErrorText>
        <button type="button" className="text-sm font-semibold underline" onClick={() => query.refetch()}>
          {m.error_retry()}
        </button>
      </div>
    );
  }
  return <>{children(query.data)}</>;
}

export function Toggle({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange: (v: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className="flex items-center justify-between gap-4 text-sm">
      <span>{label}</span>
      <input
        type="checkbox"
        role="switch"
        aria-checked={checked}
        className="size-5 accent-amber-500"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
    </label>
  );
}

export function Select({
  label,
  value,
  onChange,
  options,
  name,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  options: Array<[string, string]>;
  name: string;
}) {
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <label htmlFor={`select-${name}`} className="text-sm font-medium">
        {label}
      </label>
      <select
        id={`select-${name}`}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="w-full min-w-0 truncate rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
      >
        {options.map(([v, l]) => (
          <option key={v} value={v}>
            {l}
          </option>
        ))}
      </select>
    </div>
  );
}
