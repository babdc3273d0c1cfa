// The behaviour every deal dialog and button shares: send one step, show what it did, keep
// the dialog open with the error when it failed.
import { useState } from "react";
import { toast } from "@/components/ui/toast";
import { type Deal, type DealStep, useDealStepMutation } from "./api";
import { dealErrorText, stepNotice } from "./texts";

export function useStep(deal: Deal, onDone?: (answer: unknown) => void) {
  const [error, setError] = useState<string | null>(null);
  const mutation = useDealStepMutation(deal.id, {
    onMutate: () => setError(null),
    onSuccess: (answer, step) => {
      onDone?.(answer);
      const next = answer && typeof answer === "object" && "actions" in answer ? (answer as Deal) : null;
      if (step.notice) toast(step.notice);
      else if (next) toast(stepNotice(next, step.path.join("/") === "cancel" && !step.body));
    },
    onError: (err) => setError(dealErrorText(err)),
  });
  return {
    send: (step: DealStep) => mutation.mutate(step),
    busy: mutation.isPending,
    error,
  };
}
