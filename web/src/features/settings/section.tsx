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
